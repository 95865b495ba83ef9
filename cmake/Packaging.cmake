# Installing the programs, and a Debian package of them (`./run package`, cpack -G DEB).
# Installed, the programs live in <prefix>/bin and find their panel files in
# <prefix>/share/ktr218user (the platform's GetFullPathFromProject looks there when a file
# is not beside the program, as it is in the build tree).
include(GNUInstallDirs)

set(KTR218_PACKAGE ktr218user)
set(KTR218_DATADIR ${CMAKE_INSTALL_DATADIR}/${KTR218_PACKAGE})
set(KTR218_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${KTR218_PACKAGE})
set(KTR218_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(KTR218_GENERATED ${CMAKE_BINARY_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The programs print the project's version for --version; the package carries it too.
# orlix-dialogs is installed beside orlix, which runs it from its own folder.
set(KTR218_PROGRAMS KTR218user orlix orlix-dialogs orlix-sim)
foreach(_program ${KTR218_PROGRAMS})
  if(TARGET ${_program})
    target_compile_definitions(${_program} PRIVATE PROGRAM_VERSION="${PROJECT_VERSION}")
    install(TARGETS ${_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

file(GLOB _panels CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/panels/*.uir
     ${PROJECT_SOURCE_DIR}/panels/*.Uir)
install(FILES ${_panels} DESTINATION ${KTR218_DATADIR})

install(FILES ${KTR218_PACKAGING}/ktr218user.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KTR218_PACKAGING}/ktr218user.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Debian wants its documents compressed with gzip -9n (no name, no time stamp inside).
function(ktr218_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9nc ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()

set(_docs)
ktr218_gzip(${KTR218_PACKAGING}/changelog ${KTR218_GENERATED}/changelog.Debian.gz)
list(APPEND _docs ${KTR218_GENERATED}/changelog.Debian.gz)

# Manual pages from the programs' own --help and --version, so they never drift from the
# code; the include files add what --help does not say (serial ports, where data lives).
find_program(KTR218_HELP2MAN help2man)
if(KTR218_HELP2MAN)
  foreach(_program ${KTR218_PROGRAMS})
    if(NOT TARGET ${_program})
      continue()
    endif()
    set(_include ${KTR218_PACKAGING}/man/${_program}.h2m)
    set(_page ${KTR218_GENERATED}/${_program}.1)
    add_custom_command(OUTPUT ${_page}
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
              ${KTR218_HELP2MAN} --no-info --section=1 --include=${_include}
              --output=${_page} $<TARGET_FILE:${_program}>
      DEPENDS ${_program} ${_include} VERBATIM)
    ktr218_gzip(${_page} ${_page}.gz)
    list(APPEND _docs ${_page}.gz)
    install(FILES ${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
else()
  message(STATUS "help2man not found: no manual pages (./run installs it)")
endif()
add_custom_target(package_docs ALL DEPENDS ${_docs})

install(FILES ${KTR218_GENERATED}/changelog.Debian.gz ${KTR218_PACKAGING}/copyright
              ${KTR218_PACKAGING}/README.Debian ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${KTR218_DOCDIR})

# The MQTT bridge's service, where the tree has it: installed, never enabled or started by
# the package; the site copies the example configuration and enables the unit itself.
set(_contrib ${PROJECT_SOURCE_DIR}/contrib)
# contrib/ holds the unit for a hand install under /usr/local; the installed copy runs the
# installed orlix and points at the installed README.
if(EXISTS ${_contrib}/orlix-monitor.service)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_contrib}/orlix-monitor.service)
  file(READ ${_contrib}/orlix-monitor.service _unit)
  string(REPLACE "/usr/local/bin/orlix" "${CMAKE_INSTALL_FULL_BINDIR}/orlix" _unit "${_unit}")
  string(REPLACE "file:///usr/local/share/doc/orlix/README.md"
                 "file://${CMAKE_INSTALL_FULL_DATADIR}/doc/${KTR218_PACKAGE}/README.md" _unit "${_unit}")
  file(WRITE ${KTR218_GENERATED}/orlix-monitor.service "${_unit}")
  install(FILES ${KTR218_GENERATED}/orlix-monitor.service DESTINATION /lib/systemd/system)
endif()
if(EXISTS ${_contrib}/orlix-monitor.conf)
  install(FILES ${_contrib}/orlix-monitor.conf DESTINATION ${KTR218_DOCDIR}/examples)
endif()

# ---- the Debian package -----------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KTR218_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "KTR218user developers <ktr218user@users.noreply.example.org>"
    CACHE STRING "Maintainer field of the Debian package")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "user program for the KTR218 ZigBee coordinator of sampling pumps\n"
  "KTR218user polls the record queue of a KTR218 ZigBee coordinator of\n"
  "sampling pump modules, lists every module that reports and shows its flow\n"
  "rate, set-point, level and pump state on a preview screen, where the pump\n"
  "can be switched and its set-point changed. It reaches the coordinator over\n"
  "the Orlix instrument network, on a serial port or through an Orlix TCP\n"
  "relay server.\n"
  "\n"
  "The package also holds orlix, a command line for every command of the\n"
  "Orlix library, and orlix-sim, a simulated instrument network to try them\n"
  "without hardware.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${KTR218_PACKAGING}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
