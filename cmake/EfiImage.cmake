# add_efi_driver(<name> ENTRY <symbol> LIBRARIES <object library>...)
# add_efi_application(<name> ENTRY <symbol> LIBRARIES <object library>...)
#
# Links the objects of the object libraries and the compiler support routines into
# <name>.efi: a PE32+ x86-64 image with subsystem EFI boot-service driver (or
# EFI application), no default libraries, no imports, base relocations kept. The linker map
# <name>.map beside it lets tests find where the image's symbols went.
# For the Windows target CMake takes clang for an MSVC look-alike and asks it
# for no dependency files, so a changed header would rebuild nothing: ask for
# the GNU-style ones that Ninja reads.
set(CMAKE_DEPFILE_FLAGS_CXX "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")

find_program(LLD_LINK NAMES lld-link lld-link-14 REQUIRED)

add_library(efi_compiler_support OBJECT ${CMAKE_SOURCE_DIR}/cmake/efi/compiler_support.cpp)

function(add_efi_image name subsystem)
  cmake_parse_arguments(ARG "" "ENTRY" "LIBRARIES" ${ARGN})
  set(objects)
  foreach(library ${ARG_LIBRARIES})
    list(APPEND objects $<TARGET_OBJECTS:${library}>)
  endforeach()
  set(image ${CMAKE_BINARY_DIR}/${name}.efi)
  add_custom_command(
    OUTPUT ${image}
    COMMAND ${LLD_LINK} /nologo /machine:x64 /subsystem:${subsystem}
            /entry:${ARG_ENTRY} /nodefaultlib /opt:ref /debug:none
            /out:${image} /map:${CMAKE_BINARY_DIR}/${name}.map ${objects}
            "$<JOIN:$<TARGET_OBJECTS:efi_compiler_support>,;>"
    COMMAND_EXPAND_LISTS
    DEPENDS ${ARG_LIBRARIES} efi_compiler_support ${objects}
            $<TARGET_OBJECTS:efi_compiler_support>
    COMMENT "Linking UEFI image ${name}.efi"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${image})
endfunction()

function(add_efi_driver name)
  add_efi_image(${name} efi_boot_service_driver ${ARGN})
endfunction()

function(add_efi_application name)
  add_efi_image(${name} efi_application ${ARGN})
endfunction()
