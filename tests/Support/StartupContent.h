#pragma once
// Links the start-up content a client needs into a program folder's data/startup: the shipped
// start-up shaders (unless the folder has its own), the fonts, skins and music the build made, and
// its sound files beside the start-up sound script.

#include <filesystem>
#include <system_error>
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
    {"Music", content / "Music"},
  };
  for (const auto& [name, target] : links)
    if (!std::filesystem::exists(startup / name))
      std::filesystem::create_directory_symlink(target, startup / name);
  std::filesystem::create_directories(startup / "sounds");
  std::error_code unmade; // an unbuilt content folder links nothing
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(content / "sounds", unmade))
    if (!std::filesystem::exists(startup / "sounds" / entry.path().filename()))
      std::filesystem::create_symlink(entry.path(), startup / "sounds" / entry.path().filename());
}
