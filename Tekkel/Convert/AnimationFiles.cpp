/*
 * Scans a model's folder for files named after the model and an at sign, and cuts the animation's
 * name out of such a file name.
 */
#include "Tekkel/Convert/AnimationFiles.h"

#include <algorithm>
#include <filesystem>

#include "Shared/Foundation/TextHelpers.h"
#include "Tekkel/Convert/ToolPath.h"

namespace AnimationFiles
{
std::vector<std::string> Find(const std::string& modelName)
{
  const std::string folder = ToolPath::FolderOf(modelName);
  std::string stem = modelName.substr(folder.size());
  // A model name without a dot is kept whole, since the search then returns npos.
  stem = ToLower(stem.substr(0, stem.find_last_of('.')) + "@");
  std::vector<std::string> found;
  std::error_code error;
  std::string path = ToolPath::Resolve(folder.empty() ? "." : folder);
  // A folder that cannot be opened sets the error and yields an empty list.
  for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
  {
    std::string name = it->path().filename().string();
    std::error_code ignored;
    if (ToLower(name).starts_with(stem) && !it->is_directory(ignored))
      found.push_back(name);
  }
  // The exact comparison settles names that differ only in case, so the result does not depend on
  // the directory's order.
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    std::string x = ToLower(a);
    std::string y = ToLower(b);
    return x != y ? x < y : a < b;
  });
  for (std::string& name : found)
    name = folder + name;
  return found;
}

std::string AnimationName(const std::string& fileName)
{
  std::string name = fileName;
  if (size_t at = name.find_last_of('@'); at != std::string::npos)
    name = name.substr(at + 1);
  if (size_t dot = name.find_last_of('.'); dot != std::string::npos)
    name = name.substr(0, dot);
  return name;
}
} // namespace AnimationFiles
