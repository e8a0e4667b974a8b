# Writes a C++ source that holds the file INPUT as the built-in text SYMBOL.
# MODE packed: the file compressed (gzip, level 9) as an array, and the pointer
#              extern const char* SYMBOL, set during start-up to the restored
#              text (NUL-terminated, the bytes of the file as they stand).
# MODE lines:  extern const char* const SYMBOL[] = {"line", ...}; plus SYMBOLCount.
# WORK is a directory for the compressed file.
if(MODE STREQUAL "packed")
  get_filename_component(name ${INPUT} NAME)
  get_filename_component(folder ${INPUT} DIRECTORY)
  file(SIZE ${INPUT} size)
  file(MAKE_DIRECTORY ${WORK})
  set(packed ${WORK}/${name}.gz)
  file(ARCHIVE_CREATE OUTPUT ${packed} PATHS ${INPUT} FORMAT raw COMPRESSION GZip
       COMPRESSION_LEVEL 9)
  file(READ ${packed} hex HEX)
  # Bytes 4 to 7 of the gzip header hold the file's time: zero, so that the
  # build's output depends on the text alone.
  string(SUBSTRING "${hex}" 0 8 head)
  string(SUBSTRING "${hex}" 16 -1 rest)
  set(hex "${head}00000000${rest}")
  string(LENGTH "${hex}" digits)
  math(EXPR packedSize "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  " bytes "${bytes}")
  file(WRITE ${OUTPUT} "// Generated from ${name} of data/; do not edit.\n"
    "#include \"show/builtin.h\"\n"
    "namespace {\n"
    "const unsigned char packed[${packedSize}] = {\n  ${bytes}};\n"
    "char text[${size} + 1];\n"
    "}  // namespace\n"
    "const char* ${SYMBOL} = BUILTINRestore(packed, sizeof packed, text, ${size}, \"${name}\");\n")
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
