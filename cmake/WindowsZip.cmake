# The Windows build's package: orlix.exe with the MinGW run-time DLLs it loads (copied beside
# it in the build tree too, so that Wine runs it from there), the README and a note on where
# the files live, in <build>/orlix-<version>-win64.zip (`./run windows`, target windows_zip).
# The zipped program and DLLs carry no debugging information; those in the build tree do.
if(NOT TARGET orlix)
  return()
endif()
target_compile_definitions(orlix PRIVATE PROGRAM_VERSION="${PROJECT_VERSION}")

find_program(ORLIX_OBJDUMP NAMES x86_64-w64-mingw32-objdump REQUIRED)
find_program(ORLIX_STRIP NAMES x86_64-w64-mingw32-strip REQUIRED)
# The folders of the compiler's own DLLs (libstdc++, libgcc) and of the MinGW libraries.
set(_search)
foreach(_dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_dll}
                  OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(_dir ${_path} DIRECTORY)
  get_filename_component(_dir ${_dir} REALPATH)
  list(APPEND _search ${_dir})
endforeach()
list(REMOVE_DUPLICATES _search)
string(REPLACE ";" "\\;" _search_arg "${_search}")

set(_bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
add_custom_target(orlix_dlls ALL
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:orlix> -DDEST=${_bin}
          -DOBJDUMP=${ORLIX_OBJDUMP} -DSEARCH=${_search_arg}
          -P ${PROJECT_SOURCE_DIR}/cmake/WindowsDlls.cmake
  DEPENDS orlix
  VERBATIM)

set(_name orlix-${PROJECT_VERSION}-win64)
set(_stage ${CMAKE_BINARY_DIR}/zip/${_name})
set(_zip ${CMAKE_BINARY_DIR}/${_name}.zip)
add_custom_command(OUTPUT ${_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_stage}
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:orlix> -DDEST=${_stage}
          -DOBJDUMP=${ORLIX_OBJDUMP} -DSEARCH=${_search_arg} -DSTRIP=${ORLIX_STRIP}
          -P ${PROJECT_SOURCE_DIR}/cmake/WindowsDlls.cmake
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:orlix> ${_stage}/
  COMMAND ${ORLIX_STRIP} --strip-debug ${_stage}/$<TARGET_FILE_NAME:orlix>
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${_stage}/README.md
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/windows/README-Windows.txt
          ${_stage}/README-Windows.txt
  COMMAND ${CMAKE_COMMAND} -E rm -f ${_zip}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip
          ${CMAKE_COMMAND} -E tar cf ${_zip} --format=zip ${_name}
  DEPENDS orlix ${PROJECT_SOURCE_DIR}/README.md
          ${PROJECT_SOURCE_DIR}/packaging/windows/README-Windows.txt
          ${PROJECT_SOURCE_DIR}/cmake/WindowsDlls.cmake
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${_zip})
