# Firmware build: freestanding x86-64 code in PE/COFF objects, linked by
# lld-link into UEFI images (see EfiImage.cmake).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_FLAGS_INIT "--target=x86_64-unknown-windows")
set(CMAKE_C_FLAGS_INIT "--target=x86_64-unknown-windows")
# Nothing can be linked the ordinary way; compiler checks build static libraries.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(FIRMWARE_BUILD ON CACHE BOOL "Build UEFI images" FORCE)
