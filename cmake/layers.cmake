# Each layer linked whole with only the layers under it and the host: a
# call from a layer to one above it (or to one beside it that it may not
# use) leaves an undefined symbol, and the build fails. The programs are
# never run. (The parts loaded as libraries of their own, formats/export,
# formats/raster_import and image/film, are reached through their
# forwarding operations; tests/layers_test.sh checks their include lines.)
function(layer_link_check layer)
  add_executable(link_${layer} ${CMAKE_CURRENT_SOURCE_DIR}/tests/layers/link_main.cpp)
  target_link_libraries(link_${layer} PRIVATE ${layer} ${ARGN} zhost)
endfunction()
layer_link_check(zbase)
layer_link_check(zmodel zbase)
layer_link_check(zterrain zmodel zbase)
layer_link_check(zformats zterrain zmodel zbase zeltamar_stubs)
layer_link_check(zimage zterrain zmodel zbase zeltamar_stubs)
layer_link_check(zrender zimage zterrain zmodel zbase zeltamar_stubs)
layer_link_check(zscript zrender zimage zterrain zmodel zbase zeltamar_stubs)
layer_link_check(zui zmodel zbase)
