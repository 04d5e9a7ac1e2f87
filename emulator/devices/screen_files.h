// What a person sees, as files: a text screen as its character grid and
// its transcript, a serial line as the bytes that went over it, and a frame
// buffer as a PNG picture.
#pragma once

#include <filesystem>
#include <string_view>

#include "emulator/devices/frame_buffer.h"
#include "emulator/devices/text_screen.h"

namespace emulator {

// `<stem>-screen.txt` (the grid, one line per row) and `<stem>-transcript.txt`
// (everything written, UTF-8) in `folder`.
bool WriteTextScreen(const TextScreen& screen, const std::filesystem::path& folder, std::string_view stem);
// The bytes as they are, in `path`.
bool WriteBytes(std::string_view bytes, const std::filesystem::path& path);
// The visible screen of `frame` as PNG in `path`; false when no mode is set or it could not be written.
bool WriteFrameBufferPng(const FrameBuffer& frame, const std::filesystem::path& path);

}  // namespace emulator
