# cmake -DPROGRAM=<exe> -DDEST=<folder> -DOBJDUMP=<objdump> -DSEARCH="<dir;dir>" [-DSTRIP=<strip>]
#       -P WindowsDlls.cmake
# Copies into DEST every DLL that PROGRAM loads, directly or through another DLL, and that is
# no part of Windows: they are looked for in SEARCH (the MinGW run-time's folders). A DLL that
# is neither found there nor one of Windows' own stops the build, naming it.
cmake_minimum_required(VERSION 3.25)
set(_windows_dlls advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll gdi32.dll
    iphlpapi.dll kernel32.dll msvcrt.dll ntdll.dll ole32.dll oleaut32.dll setupapi.dll
    shell32.dll shlwapi.dll user32.dll userenv.dll winmm.dll ws2_32.dll)

function(_imports file out)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "cannot read the imports of ${file}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" _lines "${_dump}")
  list(TRANSFORM _lines REPLACE "DLL Name: " "")
  set(${out} ${_lines} PARENT_SCOPE)
endfunction()

set(_todo ${PROGRAM})
set(_done)
while(_todo)
  list(POP_FRONT _todo _file)
  _imports(${_file} _dlls)
  foreach(_dll ${_dlls})
    string(TOLOWER ${_dll} _lower)
    if(_lower IN_LIST _done OR _lower IN_LIST _windows_dlls OR _lower MATCHES "^api-ms-win-")
      continue()
    endif()
    list(APPEND _done ${_lower})
    set(_found "")
    foreach(_dir ${SEARCH})
      if(EXISTS ${_dir}/${_dll})
        set(_found ${_dir}/${_dll})
        break()
      endif()
    endforeach()
    if(NOT _found)
      message(FATAL_ERROR "${PROGRAM} needs ${_dll}, which is neither Windows' own nor found in ${SEARCH}")
    endif()
    file(COPY ${_found} DESTINATION ${DEST})
    if(STRIP) # the copy loses its debugging information
      execute_process(COMMAND ${STRIP} --strip-debug ${DEST}/${_dll} COMMAND_ERROR_IS_FATAL ANY)
    endif()
    list(APPEND _todo ${_found})
  endforeach()
endwhile()
