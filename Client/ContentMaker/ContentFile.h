#pragma once
// Writing one file of made content.

#include <cstdint>
#include <string>
#include <vector>

// Writes the bytes as the whole file, first under a temporary name beside it that is then renamed,
// so an interrupted run never leaves a half-written file under the real name; false, with a line
// on standard error, when it cannot.
bool WriteContentFile(const std::string& path, const std::vector<uint8_t>& bytes);
