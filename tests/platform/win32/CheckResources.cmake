# Fails unless PROGRAM's resources read back with icoutils as Explorer shows them: its icon at
# 16, 32, 48 and 256 pixels, two colours each, and its version strings VERSION with COPYRIGHT.
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${WRESTOOL} -x -t 14 -o ${WORK}/group.ico ${PROGRAM}
  RESULT_VARIABLE status)
execute_process(COMMAND ${ICOTOOL} -l ${WORK}/group.ico OUTPUT_VARIABLE listed
  RESULT_VARIABLE listing)
if(NOT status EQUAL 0 OR NOT listing EQUAL 0)
  message(FATAL_ERROR "no icon group could be read from ${PROGRAM}")
endif()
string(REGEX MATCHALL "--width=[0-9]+ --height=[0-9]+ --bit-depth=[0-9]+" images "${listed}")
set(expected "--width=16 --height=16 --bit-depth=1;--width=32 --height=32 --bit-depth=1;\
--width=48 --height=48 --bit-depth=1;--width=256 --height=256 --bit-depth=1")
if(NOT images STREQUAL expected)
  message(FATAL_ERROR "the program's icon holds ${images}; expected ${expected}")
endif()

# The version record's strings are UTF-16: each name, then its value.
execute_process(COMMAND ${WRESTOOL} -x --raw -t 16 -o ${WORK}/version.bin ${PROGRAM}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "no version record could be read from ${PROGRAM}")
endif()
file(READ ${WORK}/version.bin bytes HEX)
# Each UTF-16 code unit of printable ASCII as its character; the rest (lengths, padding) as one
# line break.
string(LENGTH "${bytes}" digits)
set(strings "")
set(at 0)
while(at LESS digits)
  string(SUBSTRING "${bytes}" ${at} 4 unit)
  math(EXPR at "${at} + 4")
  if(unit MATCHES "^([2-7][0-9a-f])00$")
    math(EXPR code "0x${CMAKE_MATCH_1}")
    string(ASCII ${code} character)
    string(APPEND strings "${character}")
  elseif(NOT strings MATCHES "\n$")
    string(APPEND strings "\n")
  endif()
endwhile()
foreach(pair "FileVersion\n${VERSION}\n" "ProductVersion\n${VERSION}\n"
    "LegalCopyright\n${COPYRIGHT}\n")
  string(FIND "${strings}" "${pair}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the version record lacks \"${pair}\"; it reads:\n${strings}")
  endif()
endforeach()
message(STATUS "riddled.exe: ${images}; version ${VERSION}; ${COPYRIGHT}")
