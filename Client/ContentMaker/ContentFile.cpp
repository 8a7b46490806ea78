#include "Client/ContentMaker/ContentFile.h"

#include <cstdio>
#include <fstream>

bool WriteContentFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!file)
  {
    std::fprintf(stderr, "Could not write %s\n", path.c_str());
    return false;
  }
  return true;
}
