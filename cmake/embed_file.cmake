# Turns one text file into a C++ header holding its bytes as an array.
# Run as: cmake -DINPUT=file -DOUTPUT=header -DNAME=identifier [-DDOMAIN=text] -P embed_file.cmake
# The bytes are written as hex numbers, so any content (quotes, backslashes, long lines,
# non-ASCII text) survives unchanged. With DOMAIN set, the text @QV_PORTAL_DOMAIN@ is
# replaced by it first (the setup page shows the built-in portal domain).
file(READ "${INPUT}" content HEX)
if(DEFINED DOMAIN)
  file(READ "${INPUT}" text)
  string(REPLACE "@QV_PORTAL_DOMAIN@" "${DOMAIN}" text "${text}")
  file(WRITE "${OUTPUT}.txt" "${text}")
  file(READ "${OUTPUT}.txt" content HEX)
  file(REMOVE "${OUTPUT}.txt")
endif()
string(LENGTH "${content}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
# Break the array into lines of 32 bytes so compilers and editors stay happy.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
set(header "// Generated from ${INPUT}; do not edit.\n#pragma once\n#include <string_view>\n\nnamespace qv::embedded {\n\ninline constexpr unsigned char ${NAME}_bytes[] = {\n${bytes}0x00};\n\ninline std::string_view ${NAME}() {\n  return {reinterpret_cast<const char*>(${NAME}_bytes), ${byte_count}};\n}\n\n}  // namespace qv::embedded\n")
# Rewrite only when the text changed, so dependants are not rebuilt for nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL header)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${header}")
