#!/bin/sh
# Compiler launcher of the scratch firmware build that the image-size
# breakdown is read from: runs the firmware build's own command with
# link-time code generation turned off (the last -flto/-fno-lto wins), so
# that each object holds its machine code and the linker map can say which
# object every byte of the image came from.
exec "$@" -fno-lto
