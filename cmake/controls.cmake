# Reads the key table (KEYS, data/keys.txt) and the scene names (SCENES,
# data/scenes.txt) and writes what each user of them needs, by MODE:
#   header  OUTPUT, a C++ header: the commands, the command of each key code, the
#           keys by their script names and the scene names
#   js      OUTPUT, the page's script that sets window.VELK_KEYS
#   help    OUTPUT, the key help as the programs print it, one line a command
#   check   fails unless the README's key table (README) and the manual page's KEYS
#           section (MAN) read as this table makes them, and prints what they should be
# A table that breaks a rule (an unknown key, a key of two commands, a name twice) fails
# every mode, so the build stops on it.
#   cmake -DMODE=... -DKEYS=... -DSCENES=... [-DOUTPUT=...] [-DREADME=... -DMAN=...] -P controls.cmake

cmake_minimum_required(VERSION 3.20)

function(fail text)
  message(FATAL_ERROR "controls.cmake: ${text}")
endfunction()

# A key's attributes from its script name: the show's key code (the SDL key symbol),
# whether Shift is held, the DOM KeyboardEvent.key and the name a reader is shown.
function(read_key name)
  if(name STREQUAL "escape")
    set(code 27)
    set(dom "Escape")
    set(shown "Escape")
    set(shift false)
  elseif(name STREQUAL "space")
    set(code 32)
    set(dom " ")
    set(shown "Space")
    set(shift false)
  elseif(name MATCHES "^[a-z0-9A-Z]$")
    string(TOLOWER "${name}" lower)
    string(HEX "${lower}" hex)
    math(EXPR code "0x${hex}")
    set(dom "${name}")
    set(shown "${name}")
    if(name MATCHES "^[A-Z]$")
      set(shift true)
    else()
      set(shift false)
    endif()
  else()
    fail("'${name}' is no key: name escape, space, a digit or a letter")
  endif()
  foreach(part code dom shown shift)
    set(key_${part} "${${part}}" PARENT_SCOPE)
  endforeach()
endfunction()

# Reads the table into commands (the names in order) and, for each name N,
# N_label, N_help, N_keys (script names) and N_codes (distinct key codes).
function(read_table)
  file(STRINGS "${KEYS}" lines ENCODING UTF-8)
  set(commands "")
  set(seen_keys "")
  set(seen_codes "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    if(line MATCHES "[;\\\\\"'`]")
      fail("quotes, backslashes and semicolons are not allowed: ${line}")
    endif()
    string(REPLACE "|" ";" fields "${line}")
    list(LENGTH fields count)
    if(NOT count EQUAL 4)
      fail("wants NAME | LABEL | KEYS | HELP, not: ${line}")
    endif()
    list(TRANSFORM fields STRIP)
    list(GET fields 0 name)
    list(GET fields 1 label)
    list(GET fields 2 keys)
    list(GET fields 3 help)
    if(NOT name MATCHES "^[a-z][a-z0-9]*$" OR name STREQUAL "none")
      fail("'${name}' is no command name: lower-case letters and digits, not none")
    endif()
    if(name IN_LIST commands)
      fail("the command ${name} is defined twice")
    endif()
    if(label STREQUAL "" OR help STREQUAL "" OR keys STREQUAL "")
      fail("the command ${name} wants a label, keys and a help line")
    endif()
    separate_arguments(keys UNIX_COMMAND "${keys}")
    set(codes "")
    set(names "")
    foreach(key IN LISTS keys)
      read_key("${key}")
      if(key IN_LIST seen_keys)
        fail("the key ${key} is given twice")
      endif()
      list(FIND seen_codes "${key_code}" other)
      if(other GREATER_EQUAL 0 AND NOT key_code IN_LIST codes)
        fail("the key ${key} gives the code ${key_code} of another command")
      endif()
      string(TOLOWER "${key}" lower)
      if(key_shift AND NOT lower IN_LIST names)
        fail("the show reads ${key} as ${lower}: give ${lower} to the command ${name} before ${key}")
      endif()
      list(APPEND names "${key}")
      list(APPEND seen_keys "${key}")
      list(APPEND seen_codes "${key_code}")
      list(APPEND codes "${key_code}")
    endforeach()
    list(REMOVE_DUPLICATES codes)
    list(APPEND commands "${name}")
    foreach(part label help keys codes)
      set(${name}_${part} "${${part}}" PARENT_SCOPE)
    endforeach()
  endforeach()
  if(NOT commands)
    fail("${KEYS} holds no command")
  endif()
  set(commands "${commands}" PARENT_SCOPE)

  file(STRINGS "${SCENES}" lines)
  set(scenes "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line MATCHES "^(#|$)")
      continue()
    endif()
    if(NOT line MATCHES "^[a-z]+$" OR line IN_LIST scenes)
      fail("'${line}' is no new scene name (lower-case letters)")
    endif()
    list(APPEND scenes "${line}")
  endforeach()
  if(NOT scenes)
    fail("${SCENES} holds no scene")
  endif()
  set(scenes "${scenes}" PARENT_SCOPE)
endfunction()

# The names a reader is shown for a command's keys, joined by separator.
function(shown_keys command separator out)
  set(names "")
  foreach(key IN LISTS ${command}_keys)
    read_key("${key}")
    list(APPEND names "${key_shown}")
  endforeach()
  list(JOIN names "${separator}" joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

function(capitalised text out)
  string(SUBSTRING "${text}" 0 1 first)
  string(SUBSTRING "${text}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  set(${out} "${first}${rest}" PARENT_SCOPE)
endfunction()

# Writes OUTPUT only when its text changes, so that what includes it is not rebuilt.
function(write_output text)
  if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${OUTPUT}" "${text}")
endfunction()

function(write_header)
  set(enum "")
  set(cases "")
  set(bindings "")
  foreach(command IN LISTS commands)
    capitalised("${command}" constant)
    string(APPEND enum "${constant}, ")
    foreach(code IN LISTS ${command}_codes)
      string(APPEND cases "    case ${code}:\n")
    endforeach()
    string(APPEND cases "      return KeyCommand::${constant};\n")
    foreach(key IN LISTS ${command}_keys)
      read_key("${key}")
      string(APPEND bindings "    {\"${key}\", ${key_code}, ${key_shift}, KeyCommand::${constant}},\n")
    endforeach()
  endforeach()
  list(LENGTH commands count)
  list(TRANSFORM scenes PREPEND "\"")
  list(TRANSFORM scenes APPEND "\"")
  list(JOIN scenes ", " sceneList)
  write_output("// Generated from data/keys.txt and data/scenes.txt by cmake/controls.cmake; do not edit.
// The show's key commands and the keys that give them, and the scenes' names.
#pragma once

#include <cstdint>

// The commands, in the key table's order; None for a key without one.
enum class KeyCommand : uint8_t { ${enum}None };
inline constexpr int KeyCommandCount = ${count};

// The command of one of the show's key codes (an SDL key symbol that fits a byte; a
// letter with Shift has the letter's code).
constexpr KeyCommand KeyCommandOf(uint8_t code) {
  switch (code) {
${cases}    default:
      return KeyCommand::None;
  }
}

// A key of a command by the name key scripts give it.
struct KeyBinding {
  const char* name;
  uint8_t code;  // as KeyCommandOf takes it
  bool shift;
  KeyCommand command;
};

// Every command's keys, in the key table's order.
inline constexpr KeyBinding KeyBindings[] = {
${bindings}};

// The scene names in the show's order, that of DemoScene.
inline constexpr const char* SceneNames[] = {${sceneList}};
")
endfunction()

function(write_js)
  set(entries "")
  foreach(command IN LISTS commands)
    set(keys "")
    foreach(key IN LISTS ${command}_keys)
      read_key("${key}")
      list(APPEND keys "{ name: '${key}', dom: '${key_dom}', code: ${key_code}, shift: ${key_shift} }")
    endforeach()
    list(JOIN keys ",\n        " keys)
    string(APPEND entries "    { id: '${command}', label: '${${command}_label}', help: '${${command}_help}',\n"
                          "      keys: [ ${keys} ] },\n")
  endforeach()
  list(TRANSFORM scenes PREPEND "'")
  list(TRANSFORM scenes APPEND "'")
  list(JOIN scenes ", " sceneList)
  write_output("// Generated from data/keys.txt and data/scenes.txt; do not edit.
// The show's key commands in the key table's order, each with its keys (name as key
// scripts give it, dom as KeyboardEvent.key, code as the show's WEBKey takes it), and
// the scene names in the show's order.
window.VELK_KEYS = {
  commands: [
${entries}  ],
  scenes: [${sceneList}],
};
")
endfunction()

# One line a command: its keys in a column as wide as the widest, then its help.
function(write_help)
  set(width 0)
  foreach(command IN LISTS commands)
    shown_keys(${command} ", " shown)
    string(LENGTH "${shown}" length)
    if(length GREATER width)
      set(width ${length})
    endif()
  endforeach()
  set(text "")
  foreach(command IN LISTS commands)
    shown_keys(${command} ", " shown)
    string(LENGTH "${shown}" length)
    math(EXPR pad "${width} - ${length} + 2")
    string(REPEAT " " ${pad} spaces)
    string(APPEND text "  ${shown}${spaces}${${command}_help}\n")
  endforeach()
  write_output("${text}")
endfunction()

# Compares the lines of a document from the first line matching first, up to the first
# line after it matching end (not included), with expected.
function(check_section file first end expected)
  file(STRINGS "${file}" lines ENCODING UTF-8)
  set(found "")
  set(inside FALSE)
  foreach(line IN LISTS lines)
    if(NOT inside AND line MATCHES "${first}")
      set(inside TRUE)
    elseif(inside AND line MATCHES "${end}")
      break()
    endif()
    if(inside)
      string(APPEND found "${line}\n")
    endif()
  endforeach()
  if(NOT found STREQUAL expected)
    message(NOTICE "${file} reads:\n${found}\nwhere the key table makes:\n${expected}")
    message(SEND_ERROR "${file} does not list the keys of ${KEYS}")
  endif()
endfunction()

function(check_documents)
  set(readme "| key | action |\n|---|---|\n")
  set(man ".SH KEYS\n")
  foreach(command IN LISTS commands)
    shown_keys(${command} ", " shown)
    string(APPEND readme "| ${shown} | ${${command}_help} |\n")
    list(LENGTH ${command}_keys count)
    if(count EQUAL 1)
      string(APPEND man ".TP\n.B ${shown}\n")
    else()
      shown_keys(${command} " \", \" " shown)
      string(APPEND man ".TP\n.BR ${shown}\n")
    endif()
    capitalised("${${command}_help}" help)
    string(APPEND man "${help}.\n")
  endforeach()
  check_section("${README}" "^\\| key \\| action \\|$" "^([^|]|$)" "${readme}")
  check_section("${MAN}" "^\\.SH KEYS$" "^\\.(PP|SH)" "${man}")
endfunction()

read_table()
if(MODE STREQUAL "header")
  write_header()
elseif(MODE STREQUAL "js")
  write_js()
elseif(MODE STREQUAL "help")
  write_help()
elseif(MODE STREQUAL "check")
  check_documents()
else()
  fail("unknown MODE '${MODE}'")
endif()
