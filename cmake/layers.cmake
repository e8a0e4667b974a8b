# Checks that the include graph points down: a file of src/<layer>/ includes only its
# own layer or lower ones, the show's own files only lower steps of the show (main,
# cycle, scenes, frame tail, start-up and keys), and the headless back end only
# itself and the foundation. Every quoted include of src/ and headless/ names its
# folder, except the built-in texts of data/. The programs around the library keep
# to their own rooms: tools/, bench/ and tests/ may take the library and the headless
# back end, web/ the library alone; a header without a folder is one of the
# including folder's own (tests may also take the tools' headers they test), and
# nothing takes a file of tests/ or web/ from outside. System headers have their
# places too: SDL only in the platform layer and the programs, zlib only where the
# built-in texts are restored, vector instructions only in the files of the vector
# forms, which take their switches from foundation/simd.h alone.
#   cmake -DROOT=<source tree> -P layers.cmake
# With -DSELF_TEST=ON it first builds a small tree with one wrong include of each
# kind in a scratch folder and fails unless every one of them is reported.

cmake_minimum_required(VERSION 3.20)

set(layers foundation imaging vector effects audio platform show)

# The files that hold a vector form beside its plain form (or a form of their own):
# the only ones that may include an instruction set's header.
set(vector_forms
  src/imaging/img.cpp
  src/imaging/imgfx.cpp
  src/imaging/imgfxwide.cpp
  src/imaging/line_sse2.cpp
  src/vector/box2d.cpp
  src/vector/contact.cpp
  src/vector/transform_sse2.cpp
  src/platform/sdlsnd.cpp)

# Where each kind of system header may be included: the header, the files that may
# include it (both regular expressions) and what the header is.
set(system_rules sdl zlib intrinsics cpuid png emscripten gtest benchmark)
set(sdl_header "^SDL(_[a-z]+)?\\.h$")
set(sdl_where "^(src/platform/|src/show/main\\.cpp$|headless/|tools/|web/|tests/|bench/)")
set(sdl_what "SDL, which only the platform layer and the programs use")
set(zlib_header "^zlib\\.h$")
set(zlib_where "^(src/show/builtin\\.cpp|tests/.*)$")
set(zlib_what "zlib, which only the restoring of the built-in texts uses")
set(intrinsics_header "^([a-z0-9]*intrin|arm_neon|arm_sve|wasm_simd128)\\.h$")
string(REPLACE ";" "|" vector_forms_alternatives "${vector_forms}")
string(REPLACE "." "\\." vector_forms_alternatives "${vector_forms_alternatives}")
set(intrinsics_where "^(${vector_forms_alternatives})$")
set(intrinsics_what "vector instructions, which only the files of the vector forms use")
set(cpuid_header "^cpuid\\.h$")
set(cpuid_where "^src/foundation/cpu\\.cpp$")
set(cpuid_what "the processor's feature bits, which only foundation/cpu reads")
set(png_header "^png\\.h$")
set(png_where "^(tools|tests)/")
set(png_what "libpng, which only the tools write with")
set(emscripten_header "^emscripten(/.*)?\\.h$")
set(emscripten_where "^web/")
set(emscripten_what "the browser's calls, which only web/ makes")
set(gtest_header "^gtest/")
set(gtest_where "^tests/")
set(gtest_what "GoogleTest, which only the suites use")
set(benchmark_header "^benchmark/")
set(benchmark_where "^bench/")
set(benchmark_what "Google Benchmark, which only the benchmarks use")

# Tested by foundation/simd.h alone: the instruction sets' own macros and the
# portable build's switch.
set(simd_switches "__SSE[0-9_]*__|__AVX[0-9A-Z_]*__|__ARM_NEON|__wasm_simd128__|VELK_NO_SSE2")

# The rank of a file or include path (such as "vector/obj2d.h"): its layer's place
# in the list, and within the show the step of its file.
function(rank_of path out)
  string(REGEX MATCH "^([a-z]+)/([a-z0-9_]+)" found "${path}")
  set(folder "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  if(folder STREQUAL "headless")
    set(${out} 0 PARENT_SCOPE)
    return()
  endif()
  list(FIND layers "${folder}" index)
  if(index LESS 0)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  math(EXPR rank "${index} * 10")
  if(folder STREQUAL "show")
    if(name STREQUAL "main")
      math(EXPR rank "${rank} + 4")
    elseif(name STREQUAL "cycle")
      math(EXPR rank "${rank} + 3")
    elseif(name MATCHES "^scene")
      math(EXPR rank "${rank} + 2")
    elseif(name STREQUAL "frame")
      math(EXPR rank "${rank} + 1")
    endif()
  endif()
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

# Appends to problems the quoted include target of a file of src/ or headless/
# (own: its path less src/) that points up or sideways out of its place.
macro(check_library_include)
  if(own MATCHES "^headless/")
    if(NOT target MATCHES "^(headless|foundation)/")
      list(APPEND problems "${file}: includes ${target}, outside the back end and the foundation")
    endif()
  elseif(target MATCHES "^headless/")
    list(APPEND problems "${file}: includes the headless back end ${target}")
  elseif(NOT EXISTS "${root}/data/${target}")  # a built-in text is at the bottom of every layer
    rank_of("${target}" targetRank)
    if(targetRank STREQUAL "")
      list(APPEND problems "${file}: includes ${target}, which names no layer folder")
    elseif(targetRank GREATER ownRank)
      list(APPEND problems "${file}: includes the higher ${target}")
    endif()
  endif()
endmacro()

# Appends to problems the quoted include target of a file of tools/, web/, bench/
# or tests/ (area: that folder) that leaves the rooms the area may use.
macro(check_program_include)
  string(REGEX MATCH "^([a-z]+)/" qualified "${target}")
  set(folder "${CMAKE_MATCH_1}")
  if(NOT qualified)
    # A header of the area's own; the tests may take the tools' too.
    file(GLOB_RECURSE own_headers RELATIVE "${root}" "${root}/${area}/${target}")
    if(area STREQUAL "tests")
      file(GLOB_RECURSE tool_headers RELATIVE "${root}" "${root}/tools/${target}")
      list(APPEND own_headers ${tool_headers})
    endif()
    if(NOT own_headers)
      list(APPEND problems "${file}: includes ${target}, which is no header of ${area}/")
    endif()
  elseif(folder STREQUAL area OR folder IN_LIST layers)
    # its own folder by name, or the library
  elseif(folder STREQUAL "headless" AND NOT area STREQUAL "web")
    # the back end the tools, the benchmarks and the tests run the show on
  elseif(folder STREQUAL "tools" AND area STREQUAL "tests")
    # the tests of the tools
  else()
    list(APPEND problems "${file}: includes ${target}, outside what ${area}/ may use")
  endif()
endmacro()

# Appends to problems the system include target of a file that its rule keeps out
# of the file's place.
macro(check_system_include)
  foreach(rule IN LISTS system_rules)
    if(target MATCHES "${${rule}_header}" AND NOT file MATCHES "${${rule}_where}")
      list(APPEND problems "${file}: includes <${target}>: ${${rule}_what}")
    endif()
  endforeach()
endmacro()

# Appends one line per include of the tree under root that points up or sideways
# out of its place, or that takes a system header outside its place, to the
# variable named by out.
function(check_tree root out)
  set(problems "")
  file(GLOB library RELATIVE "${root}" "${root}/src/*/*.h" "${root}/src/*/*.cpp"
       "${root}/headless/*.h" "${root}/headless/*.cpp")
  set(programs "")
  foreach(area tools web bench tests)
    file(GLOB_RECURSE found RELATIVE "${root}" "${root}/${area}/*.h" "${root}/${area}/*.cpp")
    list(APPEND programs ${found})
  endforeach()
  foreach(file IN LISTS library programs)
    string(REGEX REPLACE "^src/" "" own "${file}")
    string(REGEX MATCH "^[a-z]+" area "${file}")
    set(library_file OFF)
    if(area STREQUAL "src" OR area STREQUAL "headless")
      set(library_file ON)
      rank_of("${own}" ownRank)
      if(ownRank STREQUAL "")
        list(APPEND problems "${file}: not in a layer folder")
        continue()
      endif()
    endif()
    file(STRINGS "${root}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    set(intrinsics OFF)
    set(simd OFF)
    foreach(line IN LISTS lines)
      if(line MATCHES "^[^\"<]*\"([^\"]*)\"")
        set(target "${CMAKE_MATCH_1}")
        if(target STREQUAL "foundation/simd.h")
          set(simd ON)
        endif()
        if(library_file)
          check_library_include()
        else()
          check_program_include()
        endif()
      elseif(line MATCHES "^[^<]*<([^>]*)>")
        set(target "${CMAKE_MATCH_1}")
        if(target MATCHES "${intrinsics_header}")
          set(intrinsics ON)
        endif()
        check_system_include()
      endif()
    endforeach()
    if(intrinsics AND NOT simd)
      list(APPEND problems "${file}: takes vector instructions without foundation/simd.h, which says which a build may use")
    endif()
    if(area STREQUAL "src" AND NOT file STREQUAL "src/foundation/simd.h")
      file(STRINGS "${root}/${file}" switches REGEX "#[ \t]*(if|ifdef|ifndef|elif).*(${simd_switches})")
      if(switches)
        list(APPEND problems "${file}: tests an instruction set itself, where foundation/simd.h alone says which a build may use")
      endif()
    endif()
  endforeach()
  set(${out} "${problems}" PARENT_SCOPE)
endfunction()

if(SELF_TEST)
  set(scratch "${CMAKE_CURRENT_BINARY_DIR}/layers-self-test")
  file(REMOVE_RECURSE "${scratch}")
  # Each planted file and the number of wrong includes in it.
  set(planted
    "src/foundation/a.cpp|#include \"imaging/img.h\"\n|1"
    "src/audio/b.cpp|#include \"foundation/list.h\"\n#include \"platform/sdlsnd.h\"\n|1"
    "src/show/demo.cpp|#include \"show/scenes.h\"\n|1"
    "src/show/frame.cpp|#include \"show/cycle.h\"\n|1"
    "src/vector/c.h|#include \"seg2d.h\"\n|1"
    "headless/d.cpp|#include \"platform/fps.h\"\n|1"
    "src/imaging/e.cpp|#include \"headless/headless.h\"\n|1"
    "src/show/cycle.cpp|#include \"show/scenes.h\"\n#include \"audio/music.h\"\n|0"
    "src/foundation/list.cpp|#include <cstdint>\n#include <SDL.h>\n|1"
    "src/platform/sdlsnd.cpp|#include <SDL.h>\n#include <zlib.h>\n|1"
    "src/effects/f.cpp|#include \"foundation/simd.h\"\n#include <immintrin.h>\n|1"
    "src/imaging/img.cpp|#include <emmintrin.h>\n|1"
    "src/vector/g.cpp|#if defined(__SSE2__)\n#endif\n|1"
    "tools/h/h.cpp|#include \"web/webpage.h\"\n#include \"fixtures.h\"\n#include <emscripten.h>\n|3"
    "web/i.cpp|#include \"headless/headless.h\"\n#include <png.h>\n|2"
    "tests/j.cpp|#include \"k.h\"\n#include \"bench/bench_fixtures.h\"\n#include <benchmark/benchmark.h>\n|3"
    "tests/fixtures.h|#include <gtest/gtest.h>\n#include <zlib.h>\n|0"
    "web/webpage.h|#include \"web/webclock.h\"\n|0")
  set(expected 0)
  foreach(entry IN LISTS planted)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 path)
    list(GET parts 1 text)
    list(GET parts 2 count)
    string(REPLACE "\\n" "\n" text "${text}")
    string(REPLACE "\\\"" "\"" text "${text}")
    file(WRITE "${scratch}/${path}" "${text}")
    math(EXPR expected "${expected} + ${count}")
  endforeach()
  check_tree("${scratch}" found)
  list(LENGTH found count)
  file(REMOVE_RECURSE "${scratch}")
  if(NOT count EQUAL expected)
    string(REPLACE ";" "\n  " found "${found}")
    message(FATAL_ERROR "layer check self-test: ${expected} wrong includes planted, ${count} found:\n  ${found}")
  endif()
endif()

check_tree("${ROOT}" problems)
if(problems)
  string(REPLACE ";" "\n  " problems "${problems}")
  message(FATAL_ERROR "includes out of their place:\n  ${problems}")
endif()
message(STATUS "every include points down and keeps to its place")
