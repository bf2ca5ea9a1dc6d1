#pragma once
// Shared set-up of the fuzz targets: a private folder per process for the
// readers that take a path, HOME pointed there so that no reader picks up
// the developer's own option or calibration files, and silent messages.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Called once from LLVMFuzzerInitialize. withGui makes the application a
// GUI one on the offscreen platform, for readers that make objects which
// need one (cursors, pixmaps).
void setUp(bool withGui = false);
// The process's private folder (no trailing slash).
const std::string& folder();
// Writes the bytes to folder()/name and answers the full path.
std::string writeInput(const uint8_t* data, size_t size, const std::string& name);
// Removes every file in folder(), whatever the reader left there (renamed
// copies, partial outputs).
void clearFolder();

} // namespace fuzz
