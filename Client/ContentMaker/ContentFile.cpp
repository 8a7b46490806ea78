/*
 * Saves bytes in two steps, a write and then a rename, and reports a failure of either on stderr
 * and as false.
 */
#include "Client/ContentMaker/ContentFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

bool WriteContentFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
  const std::string partial = path + ".partial";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so the check below also catches errors that only show then, as
    // well as a failed open.
    file.close();
    if (!file)
    {
      std::fprintf(stderr, "Could not write %s\n", path.c_str());
      std::error_code ignored;
      // A failed removal is ignored, as the write error has already been reported.
      std::filesystem::remove(partial, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error)
    std::fprintf(stderr, "Could not write %s: %s\n", path.c_str(), error.message().c_str());
  return !error;
}
