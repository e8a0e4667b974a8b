# Writes a C++ source that holds the file INPUT as the built-in text SYMBOL.
# MODE packed: the file compressed (gzip, level 9) as an array, and the pointer
#              extern const char* SYMBOL, set during start-up to the restored
#              text (NUL-terminated, the bytes of the file as they stand).
# MODE lines:  the same, split at start-up into its lines (empty ones left out):
#              extern const char* SYMBOL[] and extern const int32_t SYMBOLCount.
# WORK is a directory for the compressed file.
if(MODE STREQUAL "packed" OR MODE STREQUAL "lines")
  get_filename_component(name ${INPUT} NAME)
  file(SIZE ${INPUT} size)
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
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  " bytes "${bytes}")
  set(restore "BUILTINRestore(packed, sizeof packed, text, ${size}, \"${name}\")")
  if(MODE STREQUAL "packed")
    set(result "const char* ${SYMBOL} = ${restore};\n")
  else()
    file(STRINGS ${INPUT} lines)
    list(LENGTH lines count)
    set(result "const char* ${SYMBOL}[${count}];\nconst int32_t ${SYMBOL}Count = BUILTINSplitLines(${restore}, ${SYMBOL}, ${count}, \"${name}\");\n")
  endif()
  file(WRITE ${OUTPUT} "// Generated from ${name} of data/; do not edit.\n"
    "#include \"show/builtin.h\"\n"
    "namespace {\n"
    "const unsigned char packed[${packedSize}] = {\n  ${bytes}};\n"
    "char text[${size} + 1];\n"
    "}  // namespace\n"
    "${result}")
else()
  message(FATAL_ERROR "embed.cmake: unknown MODE '${MODE}'")
endif()
