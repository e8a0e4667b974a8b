# Fails when the stripped program is larger than the limit: the size the -Os
# modules, the cold set-ups and the compressed built-in texts are there for.
#   cmake -DPROGRAM=<velk7130> -DSTRIP=<strip> -DLIMIT=<bytes> -DWORK=<scratch file> -P size.cmake

cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND "${STRIP}" -o "${WORK}" "${PROGRAM}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not strip ${PROGRAM}")
endif()
file(SIZE "${WORK}" size)
file(REMOVE "${WORK}")
math(EXPR room "${LIMIT} - ${size}")
if(room LESS 0)
  math(EXPR over "-${room}")
  message(FATAL_ERROR "${PROGRAM} stripped is ${size} bytes, ${over} over the limit of ${LIMIT}")
endif()
message(STATUS "${PROGRAM} stripped is ${size} bytes, ${room} within the limit of ${LIMIT}")
