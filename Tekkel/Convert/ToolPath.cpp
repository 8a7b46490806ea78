/*
 * Turns a script's file name into a path that can be opened, and cuts names down to their folder.
 */
#include "Tekkel/Convert/ToolPath.h"

#include <algorithm>
#include <filesystem>

#include "Platform/Files/ContentPath.h"

namespace ToolPath
{
std::string Resolve(const std::string& name)
{
  std::error_code ignored;
  if (name.empty() || std::filesystem::exists(name, ignored))
    return name;
  std::string slashed = name;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const bool absolute = slashed.front() == '/';
  std::string path;
  if (ResolveContentPath(absolute ? "/" : ".", absolute ? slashed.substr(1) : slashed, path) != eContentFound)
    return slashed;
  // The lookup from "." puts "./" in front of a relative path, and those two characters are
  // dropped here.
  return absolute ? path : path.substr(2);
}

std::string FolderOf(const std::string& name)
{
  size_t end = name.find_last_of("\\/");
  return end == std::string::npos ? "" : name.substr(0, end + 1);
}
} // namespace ToolPath
