#pragma once
// Writing one file of made content.

#include <cstdint>
#include <string>
#include <vector>

// Writes the bytes as the whole file; false, with a line on standard error, when it cannot.
bool WriteContentFile(const std::string& path, const std::vector<uint8_t>& bytes);
