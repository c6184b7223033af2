# SPDX-License-Identifier: ISC
# Programs that link no C library: the DOS and OS/2 programs and the DOS
# benchmark anchor. Each is its platform's start-up and system calls over
# the project's own C library (platform/libc), for one machine mode.

include(${PROJECT_SOURCE_DIR}/platform/libc/CMakeLists.txt)

# No C library, no start files, no unwinding or stack checks: nothing that
# the program itself does not supply.
add_library(pavend_freestanding_options INTERFACE)
target_compile_options(pavend_freestanding_options INTERFACE
  -march=i386 -ffreestanding -nostdinc -fno-pie -fno-pic
  -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-stack-protector
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fcf-protection=none
  -fno-tree-loop-distribute-patterns -Wall -Wextra)
target_link_options(pavend_freestanding_options INTERFACE
  -nostdlib -static -no-pie -Wl,--build-id=none)
target_include_directories(pavend_freestanding_options INTERFACE ${LIBC_INCLUDE_DIRS})

# pavend_freestanding_program(target OUTPUT name MACHINE flag LINKER_SCRIPT file
#   [LISTER] [OPTIMIZE flag] SOURCES ... [INCLUDE_DIRECTORIES ...])
# LISTER adds main and the lister; the program's SOURCES name every body of
# the platform contract it links (lister/platform.h), its own or
# platform/common's. OPTIMIZE is its optimisation flag (-Os unless given).
function(pavend_freestanding_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "LISTER"
    "OUTPUT;MACHINE;LINKER_SCRIPT;OPTIMIZE" "SOURCES;INCLUDE_DIRECTORIES")
  add_executable(${target} ${arg_SOURCES} ${LIBC_SOURCES})
  if(NOT arg_OPTIMIZE)
    set(arg_OPTIMIZE -Os)
  endif()
  if(arg_LISTER)
    target_sources(${target} PRIVATE ${FREESTANDING_LISTER_SOURCES})
    target_include_directories(${target} PRIVATE
      ${PROJECT_SOURCE_DIR}/lister ${PROJECT_SOURCE_DIR}/platform/common)
  endif()
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${arg_OUTPUT} SUFFIX ""
    LINK_DEPENDS ${arg_LINKER_SCRIPT})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${arg_INCLUDE_DIRECTORIES})
  target_link_libraries(${target} PRIVATE pavend_freestanding_options)
  target_compile_options(${target} PRIVATE ${arg_MACHINE} ${arg_OPTIMIZE})
  target_link_options(${target} PRIVATE ${arg_MACHINE} -T ${arg_LINKER_SCRIPT})
endfunction()
