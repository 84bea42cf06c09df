# Writes a man page from its template, the program's own help text in place of @HELP@, and
# compresses it as Debian wants (gzip -9n: no name, no time, so the bytes repeat).
#   cmake -DTEMPLATE=... -DOUTPUT=....1.gz [-DPROGRAM=... -DHELP_ARGS=a;b] -P ManPage.cmake
file(READ "${TEMPLATE}" _page)
set(HELP "")
if(PROGRAM)
  execute_process(COMMAND "${PROGRAM}" ${HELP_ARGS}
    OUTPUT_VARIABLE _help ERROR_VARIABLE _err RESULT_VARIABLE _rc
    ENCODING UTF-8)
  if(NOT _rc EQUAL 0 AND "${_help}" STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} ${HELP_ARGS}: ${_rc} ${_err}")
  endif()
  # Plain text for roff: backslashes escaped, no line taken for a request.
  string(REPLACE "\\" "\\e" _help "${_help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" _help "${_help}")
  string(STRIP "${_help}" _help)
  set(HELP ".nf\n${_help}\n.fi")
endif()
string(CONFIGURE "${_page}" _page @ONLY)
get_filename_component(_dir "${OUTPUT}" DIRECTORY)
string(REGEX REPLACE "\\.gz$" "" _plain "${OUTPUT}")
file(WRITE "${_plain}" "${_page}")
execute_process(COMMAND gzip -9nf "${_plain}" RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "gzip ${_plain}: ${_rc}")
endif()
