# SPDX-License-Identifier: ISC
# Prints a file's size and fails when it is not under LIMIT bytes.
file(SIZE "${FILE}" size)
get_filename_component(name "${FILE}" NAME)
message(STATUS "${name}: ${size} bytes")
if(NOT size LESS LIMIT)
  message(FATAL_ERROR "${name} is ${size} bytes; it must stay under ${LIMIT}")
endif()
