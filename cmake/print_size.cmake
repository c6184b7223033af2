# SPDX-License-Identifier: ISC
# Prints a program's size after its build; the limit itself is kept where a
# program too large fails to be made (the DOS linker script, make_lx.py).
file(SIZE "${FILE}" size)
get_filename_component(name "${FILE}" NAME)
message(STATUS "${name}: ${size} bytes")
