# SPDX-License-Identifier: Apache-2.0
# What `cmake --install` puts where, the CMake package and pkg-config files
# that let other projects find it, and the Debian packages CPack makes of it.
#
# Three components, one Debian package each:
#   libraries    the two module builds (libcorvane_a.so.1, libcorvane_b.so.1)
#   development  public headers, the link names, the host and decoder
#                libraries, the CMake package and the pkg-config files
#   tools        the programs, the CUPS filter and PPDs, the printer
#                application, their man pages
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(CORVANE_SOVERSION 1)
set(CORVANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/corvane)

# pkg-config files find the prefix from their own place, so that an
# installed tree can be moved (or installed with --prefix) and still used.
file(RELATIVE_PATH CORVANE_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)

# A target's include directory as seen from the build tree and, once
# installed, from the prefix.
function(corvane_install_interface_includes target)
  set(build_dirs)
  foreach(dir IN LISTS ARGN)
    list(APPEND build_dirs $<BUILD_INTERFACE:${dir}>)
  endforeach()
  set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES
    ${build_dirs} $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endfunction()

# --- The module ---------------------------------------------------------
foreach(model IN LISTS CORVANE_MODELS)
  if(NOT WIN32)
    set_target_properties(${model} PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${CORVANE_SOVERSION})
  endif()
  corvane_install_interface_includes(${model} ${PROJECT_SOURCE_DIR}/include)
  install(TARGETS ${model} EXPORT corvaneTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries NAMELINK_COMPONENT development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libraries
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)

  # pkg-config: corvane_a.pc, corvane_b.pc.
  set(CORVANE_PC_NAME ${model})
  if(model STREQUAL corvane_a)
    set(CORVANE_PC_FAMILY A)
    set(CORVANE_PC_MODEL 605)
  else()
    set(CORVANE_PC_FAMILY B)
    set(CORVANE_PC_MODEL 604)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/pkgconfig/corvane_module.pc.in
    ${PROJECT_BINARY_DIR}/pkgconfig/${model}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${model}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endforeach()
install(FILES include/corvane/output.h include/corvane/job.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/corvane COMPONENT development)

# --- The stream decoder and its previews ---------------------------------
set(CORVANE_EXPORTED_LIBRARIES)
if(TARGET corvane_stream_decoder)
  set_target_properties(corvane_stream_decoder PROPERTIES EXPORT_NAME decoder)
  corvane_install_interface_includes(corvane_stream_decoder ${PROJECT_SOURCE_DIR}/decoder/include)
  list(APPEND CORVANE_EXPORTED_LIBRARIES corvane_stream_decoder)
  install(FILES decoder/include/corvane/stream_decoder.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/corvane COMPONENT development)
endif()
if(TARGET corvane_png_preview)
  set_target_properties(corvane_png_preview PROPERTIES EXPORT_NAME png_preview)
  corvane_install_interface_includes(corvane_png_preview ${PROJECT_SOURCE_DIR}/decoder/include)
  list(APPEND CORVANE_EXPORTED_LIBRARIES corvane_png_preview)
  install(FILES decoder/include/corvane/png_preview.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/corvane COMPONENT development)
  string(APPEND CORVANE_CONFIG_DEPENDENCIES "find_dependency(PNG)\n")
endif()
if(CORVANE_EXPORTED_LIBRARIES)
  install(TARGETS ${CORVANE_EXPORTED_LIBRARIES} EXPORT corvaneTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()

# --- The host library ----------------------------------------------------
if(TARGET corvane_host)
  set_target_properties(corvane_host PROPERTIES EXPORT_NAME host)
  corvane_install_interface_includes(corvane_host ${PROJECT_SOURCE_DIR}/host/include
    ${PROJECT_SOURCE_DIR}/include)
  install(TARGETS corvane_host EXPORT corvaneTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  install(DIRECTORY host/include/corvane/host DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/corvane
    COMPONENT development FILES_MATCHING PATTERN "*.h")
  # The static library's own dependencies, found again by its users.
  string(APPEND CORVANE_CONFIG_DEPENDENCIES
    "find_dependency(PkgConfig)\npkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)\n")
  set(CORVANE_PC_DL ${CMAKE_DL_LIBS})
  if(CORVANE_PC_DL)
    set(CORVANE_PC_DL -l${CORVANE_PC_DL})
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/pkgconfig/corvane_host.pc.in
    ${PROJECT_BINARY_DIR}/pkgconfig/corvane_host.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/corvane_host.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endif()

# --- Programs, man pages, license ---------------------------------------
set(CORVANE_INSTALLED_PROGRAMS corvane-decode corvane-print corvane-printer-app)
foreach(program IN LISTS CORVANE_INSTALLED_PROGRAMS)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  endif()
endforeach()
if(TARGET corvane-printer-app)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/corvane-printer-app.service
    DESTINATION lib/systemd/system COMPONENT tools)
endif()
file(GLOB CORVANE_MAN1 ${PROJECT_SOURCE_DIR}/docs/*.1)
file(GLOB CORVANE_MAN8 ${PROJECT_SOURCE_DIR}/docs/*.8)
install(FILES ${CORVANE_MAN1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
install(FILES ${CORVANE_MAN8} DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT tools)
# Each package carries the license as its copyright file, under its own name.
foreach(component_package IN ITEMS libraries:libcorvane${CORVANE_SOVERSION}
                                   development:libcorvane-dev tools:corvane-tools)
  string(REPLACE ":" ";" pair ${component_package})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
    COMPONENT ${component} RENAME copyright)
endforeach()

# --- The CMake package ---------------------------------------------------
install(EXPORT corvaneTargets NAMESPACE corvane:: DESTINATION ${CORVANE_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/corvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/corvaneConfig.cmake INSTALL_DESTINATION ${CORVANE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/corvaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/corvaneConfig.cmake
  ${PROJECT_BINARY_DIR}/corvaneConfigVersion.cmake
  DESTINATION ${CORVANE_CMAKE_DIR} COMPONENT development)

# --- Debian packages -------------------------------------------------------
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "Corvane maintainers")
set(CPACK_PACKAGE_CONTACT "maintainers@users.noreply.c-seed-a664d915.example")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Output module of the Corvane inkjet printer driver")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL libraries development tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME libcorvane${CORVANE_SOVERSION})
set(CPACK_DEBIAN_LIBRARIES_DESCRIPTION
  "Corvane output module: the printer families' shared libraries\n The module turns halftoned raster lines into the printer's command stream;\n a host loads libcorvane_a.so.1 or libcorvane_b.so.1.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libcorvane-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "Corvane output module: headers, host and decoder libraries\n The public C header, the host library (print modes, colour separation,\n halftoning), the stream decoder, a CMake package and pkg-config files.")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME corvane-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
  "Corvane printer tools: corvane-print, the stream decoder, CUPS filter\n Prints documents and images to the printer's command stream, decodes\n streams, and serves the printers to CUPS and IPP clients.")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS libraries)
# The static host and decoder libraries need their libraries' headers and
# link names at the user's link time.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libpng-dev, liblcms2-dev")
set(CPACK_COMPONENT_TOOLS_DEPENDS libraries)
# Documents are rendered by Ghostscript (corvane-print, the printer
# application); the shared libraries the programs link are found by
# dpkg-shlibdeps.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "ghostscript")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
include(CPack)
