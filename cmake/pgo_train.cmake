# The training renders of the profile-guided build (cmake/pgo.cmake), run
# with the instrumented program of the tree TRAIN; the counts they leave
# are copied beside the objects of the tree FINAL, where GCC looks for them.
# What is run is what a render spends its time on: flat and Gouraud
# triangles, textures, trees, blending, haze, dithering, the shading
# passes, the palette, PCX output and a script's small frames.
cmake_minimum_required(VERSION 3.20)

file(GLOB_RECURSE old RELATIVE ${TRAIN} ${TRAIN}/*.gcda)
foreach(f ${old})
  file(REMOVE ${TRAIN}/${f})
endforeach()

set(work ${TRAIN}/pgo-work)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
set(program ${TRAIN}/zeltamar)

function(train)
  execute_process(COMMAND ${program} --batch ${ARGN} WORKING_DIRECTORY ${work} RESULT_VARIABLE result
                  OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "training run failed (${result}): ${ARGN}\n${errors}")
  endif()
endfunction()

train(--generate 12345 --save T.DEM)
train(--load T.DEM --set poly_step=1 --mode 1024x768 --render flat.pcx)
train(--load T.DEM --set poly_step=1 --set texture=7 --set gshade=1 --set draw_trees=1 --mode 1024x768
      --render texture.pcx)
train(--load T.DEM --set poly_step=2 --set gshade=1 --set blend=1 --set haze=50 --mode 800x600 --render blend.pcx)
train(--generate 4711 --set poly_step=4 --set texture=M --set pixel_dither=1 --mode 640x480 --render dither.png)

# a short camera path over the landscape, as 320 x 200 frames
set(script "Zelta Script File\n CamX,  CamY,  CamZ, Bank, Hdng, Ptch,\n")
foreach(i RANGE 0 11)
  math(EXPR y "7680 - 150 * ${i}")
  string(APPEND script " 3840,  ${y},   400,    0.00, -180.00,   -8.00,\n")
endforeach()
file(WRITE ${work}/PATH.SCR "${script}")
train(--load T.DEM --set poly_step=8 --script PATH.SCR --frames FRAMES.ZAN)

file(GLOB_RECURSE counts RELATIVE ${TRAIN} ${TRAIN}/*.gcda)
if(NOT counts)
  message(FATAL_ERROR "the training renders left no profile in ${TRAIN}")
endif()
foreach(f ${counts})
  get_filename_component(dir ${FINAL}/${f} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  configure_file(${TRAIN}/${f} ${FINAL}/${f} COPYONLY)
endforeach()
file(REMOVE_RECURSE ${work})
