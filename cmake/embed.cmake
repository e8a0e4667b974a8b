# Writes a C++ source that holds the file INPUT as the array SYMBOL.
# MODE text:  extern const char SYMBOL[] = "...";  (NUL-terminated, bytes as they stand)
# MODE lines: extern const char* const SYMBOL[] = {"line", ...}; plus SYMBOLCount.
if(MODE STREQUAL "text")
  file(READ ${INPUT} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  " bytes "${bytes}")
  file(WRITE ${OUTPUT} "// Generated from a file of data/; do not edit.\n"
    "extern const char ${SYMBOL}[];\n"
    "const char ${SYMBOL}[] = {\n  ${bytes}0x00};\n")
elseif(MODE STREQUAL "lines")
  file(STRINGS ${INPUT} lines)
  set(body "")
  set(count 0)
  foreach(line IN LISTS lines)
    string(REPLACE "\\" "\\\\" line "${line}")
    string(REPLACE "\"" "\\\"" line "${line}")
    string(APPEND body "  \"${line}\",\n")
    math(EXPR count "${count} + 1")
  endforeach()
  file(WRITE ${OUTPUT} "// Generated from a file of data/; do not edit.\n"
    "#include <cstdint>\n"
    "extern const char* const ${SYMBOL}[];\n"
    "extern const int32_t ${SYMBOL}Count;\n"
    "const char* const ${SYMBOL}[] = {\n${body}};\n"
    "const int32_t ${SYMBOL}Count = ${count};\n")
else()
  message(FATAL_ERROR "embed.cmake: unknown MODE '${MODE}'")
endif()
