# The key table's generator (cmake/controls.cmake) on small tables: a table that
# breaks a rule stops the build with the rule, the page's key table keeps the shape
# the page reads, and a key changed in the table fails the check of the README and the
# manual page.
#   cmake -DROOT=<source tree> -DWORK=<scratch folder> -P controls_test.cmake

cmake_minimum_required(VERSION 3.20)

set(generator ${ROOT}/cmake/controls.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/scenes.txt "# scenes\nwords\nobjects\n")
set(failures "")

# Runs the generator on a table text; sets status, raw (both streams) and output (the
# same with each run of spaces and line ends as one space).
function(generate mode table)
  file(WRITE ${WORK}/keys.txt "${table}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DKEYS=${WORK}/keys.txt -DSCENES=${WORK}/scenes.txt
            -DOUTPUT=${WORK}/out -DREADME=${ROOT}/README.md -DMAN=${ROOT}/packaging/velk7130.6
            ${ARGN} -P ${generator}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(raw "${out}" PARENT_SCOPE)
  string(REGEX REPLACE "[ \n]+" " " out "${out}")  # CMake wraps its messages
  set(status ${result} PARENT_SCOPE)
  set(output "${out}" PARENT_SCOPE)
endfunction()

# Tables that break a rule, each with a phrase its refusal must hold.
set(good "quit | Quit | escape q Q | fade out and quit\nnext | Next scene | space | next scene\n")
set(cases
  "unknown key" "quit | Quit | escape f2 | fade out\n" "is no key"
  "one code, two commands" "quit | Quit | q | fade out\nloud | Loud | Q | louder\n" "of another command"
  "a capital alone" "loud | Loud | L | louder\n" "reads L as l"
  "a key twice" "quit | Quit | q | fade out\nloud | Loud | q | louder\n" "given twice"
  "a command twice" "${good}quit | Again | g | again\n" "defined twice"
  "a field missing" "quit | Quit | fade out\n" "wants NAME"
  "a quote" "quit | Quit | q | fade 'out'\n" "not allowed"
  "a command named none" "none | None | q | nothing\n" "no command name"
  "no command" "# only a comment\n" "holds no command")
list(LENGTH cases count)
math(EXPR last "${count} - 1")
foreach(at RANGE 0 ${last} 3)
  math(EXPR tableAt "${at} + 1")
  math(EXPR phraseAt "${at} + 2")
  list(GET cases ${at} name)
  list(GET cases ${tableAt} table)
  list(GET cases ${phraseAt} phrase)
  generate(header "${table}")
  if(status EQUAL 0 OR NOT output MATCHES "${phrase}")
    list(APPEND failures "${name}: status ${status}, wanted a refusal with '${phrase}':\n${output}")
  endif()
endforeach()

# The page's key table: every command with its label, help and keys, a shifted letter
# as its letter's code with shift, and the scenes in order.
generate(js "${good}")
file(READ ${WORK}/out js)
foreach(piece
    "window.VELK_KEYS = {"
    "{ id: 'quit', label: 'Quit', help: 'fade out and quit',"
    "{ name: 'escape', dom: 'Escape', code: 27, shift: false }"
    "{ name: 'q', dom: 'q', code: 113, shift: false }"
    "{ name: 'Q', dom: 'Q', code: 113, shift: true }"
    "{ id: 'next', label: 'Next scene', help: 'next scene',"
    "{ name: 'space', dom: ' ', code: 32, shift: false }"
    "scenes: ['words', 'objects'],")
  string(FIND "${js}" "${piece}" found)
  if(found LESS 0)
    list(APPEND failures "keys.js lacks ${piece}:\n${js}")
  endif()
endforeach()

# The project's own table passes the check of its documents, and the same table with
# the blur key moved fails it for both.
file(READ ${ROOT}/data/keys.txt table)
generate(check "${table}")
if(NOT status EQUAL 0)
  list(APPEND failures "the key table and its documents disagree:\n${raw}")
endif()
string(REGEX REPLACE "\\| b +\\|" "| n |" moved "${table}")
generate(check "${moved}")
foreach(document README.md velk7130.6)
  if(status EQUAL 0 OR NOT output MATCHES "${document} does not list the keys")
    list(APPEND failures "with blur on n, the check passed ${document}:\n${output}")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
if(failures)
  list(LENGTH failures count)
  string(REPLACE ";" "\n" failures "${failures}")
  message(NOTICE "${failures}")
  message(FATAL_ERROR "${count} checks of the key table failed")
endif()
message(STATUS "the key table's generator refuses every broken table and checks the documents")
