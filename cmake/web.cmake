# The program for a browser page: zeltamar.js and zeltamar.wasm beside the
# page (web/index.html). Idle polls and long work yield to the browser
# through Asyncify; the user's directory lives in IndexedDB.
target_link_options(zeltamar PRIVATE
  -sASYNCIFY=1
  -sASYNCIFY_STACK_SIZE=131072
  "-sASYNCIFY_IMPORTS=['web_wait_event','web_yield']"
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  -sTOTAL_STACK=8388608
  -sFORCE_FILESYSTEM=1
  -lidbfs.js
  "-sEXPORTED_RUNTIME_METHODS=['FS','ENV','addRunDependency','removeRunDependency']"
  -sENVIRONMENT=web
  --pre-js ${CMAKE_CURRENT_SOURCE_DIR}/web/pre.js)
set_target_properties(zeltamar PROPERTIES LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/pre.js)
add_custom_command(TARGET zeltamar POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/web/index.html
          $<TARGET_FILE_DIR:zeltamar>/index.html)
