# Writes a C++ source that holds the file INPUT as the built-in text SYMBOL.
# MODE text:  extern const char* SYMBOL, the text (NUL-terminated, the bytes of the
#             file as they stand).
# MODE lines: the same, split at start-up into its lines (empty ones left out):
#             extern const char* SYMBOL[] and extern const int32_t SYMBOLCount.
# STORE packed: the file compressed (gzip, level 9) as an array, restored during
#               start-up; WORK is a directory for the compressed file.
# STORE plain:  the file's bytes as they stand, for a build whose transfer is
#               compressed anyway and that has no zlib.
cmake_minimum_required(VERSION 3.20)

if(NOT MODE MATCHES "^(text|lines)$" OR NOT STORE MATCHES "^(packed|plain)$")
  message(FATAL_ERROR "embed.cmake: unknown MODE '${MODE}' or STORE '${STORE}'")
endif()

# The bytes of hex as array items, 16 a line.
function(byte_items hex out)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  " bytes "${bytes}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

get_filename_component(name ${INPUT} NAME)
file(SIZE ${INPUT} size)
if(STORE STREQUAL "packed")
  file(MAKE_DIRECTORY ${WORK})
  set(packedFile ${WORK}/${name}.gz)
  file(ARCHIVE_CREATE OUTPUT ${packedFile} PATHS ${INPUT} FORMAT raw COMPRESSION GZip
       COMPRESSION_LEVEL 9)
  file(READ ${packedFile} hex HEX)
  # Bytes 4 to 7 of the gzip header hold the file's time: zero, so that the
  # build's output depends on the text alone.
  string(SUBSTRING "${hex}" 0 8 head)
  string(SUBSTRING "${hex}" 16 -1 rest)
  set(hex "${head}00000000${rest}")
  string(LENGTH "${hex}" digits)
  math(EXPR packedSize "${digits} / 2")
  byte_items("${hex}" bytes)
  set(storage "const unsigned char packed[${packedSize}] = {\n  ${bytes}};\nchar text[${size} + 1];\n")
  set(restored "BUILTINRestore(packed, sizeof packed, text, ${size}, \"${name}\")")
else()
  file(READ ${INPUT} hex HEX)
  byte_items("${hex}" bytes)
  set(storage "char text[${size} + 1] = {\n  ${bytes}0};\n")
  set(restored "text")
endif()

if(MODE STREQUAL "text")
  set(result "const char* ${SYMBOL} = ${restored};\n")
else()
  file(STRINGS ${INPUT} lines)
  list(LENGTH lines count)
  set(result "const char* ${SYMBOL}[${count}];\nconst int32_t ${SYMBOL}Count = BUILTINSplitLines(${restored}, ${SYMBOL}, ${count}, \"${name}\");\n")
endif()
file(WRITE ${OUTPUT} "// Generated from ${name}; do not edit.\n"
  "#include \"show/builtin.h\"\n"
  "namespace {\n"
  "${storage}"
  "}  // namespace\n"
  "${result}")
