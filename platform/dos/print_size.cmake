file(SIZE "${FILE}" size)
message(STATUS "PAVENDOS.EXE: ${size} bytes")
