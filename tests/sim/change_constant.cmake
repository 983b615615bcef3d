# Writes OUTPUT: INPUT with the one occurrence of FROM replaced by TO. Fails when FROM does not
# occur exactly once, so that a change to the source cannot leave the variant silently equal.
#   cmake -D INPUT=... -D OUTPUT=... -D FROM=... -D TO=... -P change_constant.cmake
file(READ "${INPUT}" text)
string(FIND "${text}" "${FROM}" first)
string(FIND "${text}" "${FROM}" last REVERSE)
if(first EQUAL -1 OR NOT first EQUAL last)
  message(FATAL_ERROR "${INPUT} must hold \"${FROM}\" exactly once")
endif()
string(REPLACE "${FROM}" "${TO}" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
