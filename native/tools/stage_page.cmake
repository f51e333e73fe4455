# cmake -DOUT=<dir> -DMANIFEST=<file> -DSTAMP=<file> -P stage_page.cmake
#
# Makes <dir> hold exactly the served page: each manifest line
# "<url path>=<source file>" copied to <dir>/<url path>. The folder is made
# anew every time, so a file dropped from the page is never served (or
# hashed) again.
file(REMOVE_RECURSE "${OUT}")
file(STRINGS "${MANIFEST}" lines)
foreach(line IN LISTS lines)
  string(FIND "${line}" "=" eq)
  string(SUBSTRING "${line}" 0 ${eq} to)
  math(EXPR start "${eq} + 1")
  string(SUBSTRING "${line}" ${start} -1 from)
  get_filename_component(folder "${OUT}/${to}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${from}" "${OUT}/${to}" ONLY_IF_DIFFERENT)
endforeach()
file(TOUCH "${STAMP}")
