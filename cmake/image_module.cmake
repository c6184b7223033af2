# SPDX-License-Identifier: ISC
# The disc image and archive reader, platform/host/image_file.cpp over
# libarchive, as the module pavend-images.so, and the loader that the program
# links instead (platform/host/image_module.cpp). The module is installed in
# the library folder's pavend/modules (one level deeper than lib/pavend, where
# CPack would give the .deb ldconfig calls that a private module does not
# want), and found from the program's own folder.
find_package(LibArchive REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/static_libarchive.cmake)

set(PAVEND_MODULE_NAME pavend-images.so)
set(PAVEND_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/pavend/modules)
file(RELATIVE_PATH module_from_program ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
  ${CMAKE_INSTALL_PREFIX}/${PAVEND_MODULE_DIR})

set(host_dir ${PROJECT_SOURCE_DIR}/platform/host)
add_library(pavend_images MODULE ${host_dir}/image_file.cpp ${host_dir}/image_names.cpp)
set_target_properties(pavend_images PROPERTIES
  PREFIX "" OUTPUT_NAME pavend-images SUFFIX .so
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_include_directories(pavend_images PRIVATE ${PROJECT_SOURCE_DIR}/lister ${host_dir})
# libarchive's own names stay inside; the module's calls stay its own.
target_link_libraries(pavend_images PRIVATE pavend_options ${PAVEND_LIBARCHIVE})
target_link_options(pavend_images PRIVATE -Wl,--exclude-libs,ALL -Wl,-Bsymbolic)

add_library(image_module_loader OBJECT ${host_dir}/image_module.cpp)
target_link_libraries(image_module_loader PUBLIC lister ${CMAKE_DL_LIBS})
target_compile_definitions(image_module_loader PRIVATE
  PAVEND_MODULE_NAME="${PAVEND_MODULE_NAME}"
  PAVEND_MODULE_FROM_PROGRAM="${module_from_program}"
  PAVEND_MODULE_DIR="${CMAKE_INSTALL_PREFIX}/${PAVEND_MODULE_DIR}")

# The reader linked in whole, for the fuzz target.
add_library(image_reader OBJECT ${host_dir}/image_file.cpp ${host_dir}/image_names.cpp)
target_link_libraries(image_reader PUBLIC lister ${PAVEND_LIBARCHIVE})
# No .comment (the compilers' names) in what is installed, as in Debian's own packages.
if(CMAKE_OBJCOPY)
  add_custom_command(TARGET pavend_images POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:pavend_images>)
endif()
