#pragma once
// Links the start-up content a client needs into a program folder's data/startup: the shipped
// start-up shaders (unless the folder has its own) and the fonts and skins the build made.

#include <filesystem>
#include <utility>

inline void LinkStartupContent(const std::filesystem::path& home)
{
  std::filesystem::path startup = home / "data" / "startup";
  std::filesystem::path content = std::filesystem::path(VOSTREL_BINARY_DIR) / "content";
  std::filesystem::create_directories(startup);
  const std::pair<const char*, std::filesystem::path> links[] = {
    {"Shaders", std::filesystem::path(VOSTREL_SOURCE_DIR) / "data" / "startup" / "Shaders"},
    {"Fonts", content / "Fonts"},
    {"Textures", content / "Textures"},
  };
  for (const auto& [name, target] : links)
    if (!std::filesystem::exists(startup / name))
      std::filesystem::create_directory_symlink(target, startup / name);
}
