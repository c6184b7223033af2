# SPDX-License-Identifier: ISC
# libarchive linked in statically when its archives are there (Debian's
# libarchive-dev has them): the shared library loads libxml2, ICU and the C++
# library for formats that pavend leaves out, which would quadruple the
# memory of every run, a folder's too. The static archive brings only the
# readers used, over static xz, zstd and lz4. zlib and bzip2 stay shared
# libraries, as Debian wants them never embedded, and so does nettle (for
# encrypted zip entries), under the LGPL: none of them loads anything more.
# Sets PAVEND_LIBARCHIVE to what to link.
option(PAVEND_STATIC_LIBARCHIVE "Link libarchive and its decompressors statically" ON)
set(PAVEND_LIBARCHIVE LibArchive::LibArchive)
if(PAVEND_STATIC_LIBARCHIVE)
  find_package(Threads REQUIRED)
  set(parts)
  set(missing_parts)
  foreach(file libarchive.a liblzma.a libzstd.a liblz4.a libnettle.so libbz2.so libz.so)
    find_library(PAVEND_LIBRARY_${file} NAMES ${file})
    if(PAVEND_LIBRARY_${file})
      list(APPEND parts ${PAVEND_LIBRARY_${file}})
    else()
      list(APPEND missing_parts ${file})
    endif()
  endforeach()
  if(missing_parts)
    message(STATUS "libarchive linked as a shared library: no ${missing_parts} (Debian: "
      "libarchive-dev liblzma-dev libzstd-dev liblz4-dev nettle-dev libbz2-dev zlib1g-dev)")
  else()
    add_library(pavend_libarchive INTERFACE)
    target_include_directories(pavend_libarchive INTERFACE ${LibArchive_INCLUDE_DIRS})
    target_link_libraries(pavend_libarchive INTERFACE ${parts} Threads::Threads)
    target_link_options(pavend_libarchive INTERFACE LINKER:--as-needed)
    set(PAVEND_LIBARCHIVE pavend_libarchive)
  endif()
endif()
