# Writes OUTPUT, a C++ source that defines NAME, the list of SefraScript
# entries (generic/bootstrap.h) for the files of INPUTS ("|"-separated,
# absolute paths) in that order: each file's path relative to ROOT and its
# bytes followed by a NUL; a null entry ends the list. Run with cmake -P at build time, so
# an edit of a Tcl source is all it takes to change the embedded scripts.
string(REPLACE "|" ";" inputs "${INPUTS}")
set(arrays "")
set(entries "")
set(index 0)
foreach(input IN LISTS inputs)
  file(READ "${input}" content HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
  string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "const char text${index}[] = {\n    ${bytes}'\\0'};\n")
  file(RELATIVE_PATH path "${ROOT}" "${input}")
  string(REPLACE "\\" "\\\\" path "${path}")
  string(REPLACE "\"" "\\\"" path "${path}")
  string(APPEND entries "    {\"${path}\", text${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(REPLACE ";" ", " names "${inputs}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${names}; edit those files instead.\n"
  "#include \"bootstrap.h\"\n"
  "namespace {\n${arrays}}  // namespace\n"
  "extern const SefraScript ${NAME}[];\n"
  "const SefraScript ${NAME}[] = {\n${entries}    {nullptr, nullptr}};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
