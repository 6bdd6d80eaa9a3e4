# Each layer linked whole with only the layers under it: a call from a layer
# to one above it (or to one beside it that it may not use) leaves an
# undefined symbol, and the build fails. The programs are never run.
function(layer_link_check layer)
  add_executable(link_${layer} ${CMAKE_CURRENT_SOURCE_DIR}/tests/layers/link_main.cpp)
  target_link_libraries(link_${layer} PRIVATE -Wl,--whole-archive ${layer} -Wl,--no-whole-archive ${ARGN})
endfunction()
layer_link_check(zbase)
layer_link_check(zmodel zbase zhost)
layer_link_check(zterrain zmodel zbase zhost)
layer_link_check(zformats zterrain zmodel zbase zhost)
layer_link_check(zimage zterrain zmodel zbase zhost)
layer_link_check(zrender zimage zterrain zmodel zbase zhost)
layer_link_check(zscript zrender zimage zterrain zmodel zbase zhost)
layer_link_check(zui zmodel zbase zhost)
