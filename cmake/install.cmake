# Installed like a desktop program: the two programs, their manual pages, the
# desktop entry with its file type and icons, bash completion; CPack turns the
# same install into a .deb whose dependencies dpkg-shlibdeps finds.
include(GNUInstallDirs)

install(TARGETS zeltamar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zeltamar_sdl zeltamar_formats zeltamar_film LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/zeltamar)
if(TARGET kestrix)
  install(TARGETS kestrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES dist/kestrix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES dist/zeltamar.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES dist/zeltamar.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES dist/zeltamar-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME zeltamar.xml)
foreach(size 16 32 48 64 128 256)
  install(FILES dist/icons/${size}x${size}/zeltamar.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES dist/zeltamar.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zeltamar)
install(FILES README.md licenses/vga-font.txt DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The terms of the libraries the program carries inside it (linked in where
# it is built without sanitizers), as the system's packages give them.
if(ZELTAMAR_STATIC_ARCHIVES)
  file(GLOB ZELTAMAR_CARRIED_TERMS /usr/share/doc/libpng-dev/copyright /usr/share/doc/zlib1g-dev/copyright
       /usr/share/doc/libzstd-dev/copyright /usr/share/doc/libstdc++-*-dev/copyright)
  foreach(terms ${ZELTAMAR_CARRIED_TERMS})
    get_filename_component(package ${terms} DIRECTORY)
    get_filename_component(package ${package} NAME)
    install(FILES ${terms} DESTINATION ${CMAKE_INSTALL_DOCDIR}/carried RENAME ${package}.copyright)
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zeltamar)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "Zeltamar developers <zeltamar@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fractal landscape generator and renderer")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Makes 257 x 257 height-grid landscapes from a landscape number, a file or a
picture, reshapes and colours them, and renders perspective pictures and
camera-path animations from a 640 x 480 control panel or a batch command
line. Includes kestrix, a video hardware probe.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window library may be opened only when a window is wanted, where
# dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0")
set(CPACK_STRIP_FILES ON)
include(CPack)

if(ZELTAMAR_TESTS AND TARGET kestrix)
  add_test(NAME install_and_package
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/install_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(install_and_package PROPERTIES TIMEOUT 300
                       ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()
