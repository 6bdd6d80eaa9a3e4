# Profile-guided optimisation of a Release build (GCC). The program is first
# built instrumented in a tree of its own (pgo-train/ inside the build
# directory) and run over a set of renders (cmake/pgo_train.cmake); the
# counts it leaves then guide the branches, the inlining and the code layout
# of the optimised build. The arithmetic is the same either way, so are the
# pictures.
#
# The counts follow the sources: a change rebuilds what changed in both
# trees, trains again and recompiles the changed files with the new counts.
option(ZELTAMAR_PGO "Optimise a Release build by the profile of training renders (GCC)" OFF)
# set only in the instrumented tree itself
option(ZELTAMAR_PGO_TRAINING "Build instrumented for the profile (internal)" OFF)
mark_as_advanced(ZELTAMAR_PGO_TRAINING)

set(ZELTAMAR_PGO_ACTIVE OFF)
if(ZELTAMAR_PGO_TRAINING)
  add_compile_options(-fprofile-generate)
  add_link_options(-fprofile-generate)
elseif(ZELTAMAR_PGO)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT CMAKE_BUILD_TYPE STREQUAL "Release"
     OR ZELTAMAR_SANITIZE OR ZELTAMAR_FUZZ OR ZELTAMAR_WEB)
    message(STATUS "ZELTAMAR_PGO is for a GCC Release build without sanitizers: not used")
  else()
    set(ZELTAMAR_PGO_ACTIVE ON)
    # Where a file's counts are missing (code no training render runs, or a
    # file changed since), it is optimised as without them.
    add_compile_options(-fprofile-use -fprofile-partial-training -Wno-missing-profile
                        -Wno-error=coverage-mismatch)
  endif()
endif()

# Called at the end of the top-level list, once every target exists: the
# training step, which every compiled target waits for.
function(zeltamar_pgo_finish)
  if(NOT ZELTAMAR_PGO_ACTIVE)
    return()
  endif()
  set(train ${CMAKE_BINARY_DIR}/pgo-train)
  set(stamp ${CMAKE_BINARY_DIR}/pgo-profile.stamp)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/app/* ${CMAKE_SOURCE_DIR}/core/* ${CMAKE_SOURCE_DIR}/formats/*
       ${CMAKE_SOURCE_DIR}/host/* ${CMAKE_SOURCE_DIR}/image/* ${CMAKE_SOURCE_DIR}/render/*
       ${CMAKE_SOURCE_DIR}/script/* ${CMAKE_SOURCE_DIR}/terrain/* ${CMAKE_SOURCE_DIR}/ui/*)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${train} -G ${CMAKE_GENERATOR}
            -DCMAKE_BUILD_TYPE=Release -DZELTAMAR_PGO_TRAINING=ON -DZELTAMAR_TESTS=OFF
            -DZELTAMAR_BENCH=OFF -DZELTAMAR_PROBE=OFF -DZELTAMAR_PYTHON=${ZELTAMAR_WITH_PYTHON}
            -DPython_EXECUTABLE=${Python_EXECUTABLE} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
            -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
    COMMAND ${CMAKE_COMMAND} --build ${train} --target zeltamar
    COMMAND ${CMAKE_COMMAND} -DTRAIN=${train} -DFINAL=${CMAKE_BINARY_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/pgo_train.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/cmake/pgo_train.cmake
    COMMENT "Training renders for the profile-guided build"
    VERBATIM USES_TERMINAL)
  add_custom_target(pgo_profile DEPENDS ${stamp})

  # every target that compiles waits for the counts
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        add_dependencies(${t} pgo_profile)
      endif()
    endforeach()
  endwhile()
endfunction()
