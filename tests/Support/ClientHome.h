#pragma once
// A program folder for the game client: the shipped Vostrel.cfg, readme and start-up scripts, with the
// settings a test changes, and the start-up content (shaders, and the fonts and skins the build
// makes) linked in. Point VOSTREL_HOME at Path() before the client starts.

#include "Shared/Foundation/SettingsFile.h"
#include "Support/StartupContent.h"
#include "Support/TempFolder.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class ClientHome : public TempFolder
{
public:
  // The shipped settings with these changed, and the shipped start-up scripts.
  explicit ClientHome(const std::vector<std::pair<std::string, std::string>>& settings = {})
  {
    std::filesystem::path data = std::filesystem::path(VOSTREL_SOURCE_DIR) / "data";
    for (const char* name : {"keybinds.as", "fonts.as", "startup/sounds/Sounds.as"})
    {
      std::filesystem::create_directories((Path() / "data" / name).parent_path());
      std::filesystem::copy_file(data / name, Path() / "data" / name);
    }
    std::filesystem::copy_file(data / "Vostrel Readme.txt", Path() / "Vostrel Readme.txt");
    LinkStartupContent(Path());
    SettingsFile file;
    file.LoadSettings((data / "Vostrel.cfg").string());
    // Tests run several clients side by side: nothing waits between frames, any free port.
    for (const auto& [key, value] : kTestSettings)
      file.SetString(key, value);
    for (const auto& [key, value] : settings)
      file.SetString(key, value);
    file.SaveSettings(File("Vostrel.cfg"));
  }

  // A linked start-up folder ("Textures", "Music") becomes a folder of this home's own, its files
  // linked to the build's, with the one named replaced by these bytes: a home with its own copy
  // (a damaged file, a test tone) of a file that every other home shares.
  void ReplaceStartupFile(const std::string& folder, const std::string& name, const std::string& bytes) const
  {
    const std::filesystem::path own = Path() / "data" / "startup" / folder;
    if (std::filesystem::is_symlink(own))
    {
      const std::filesystem::path shared = std::filesystem::read_symlink(own);
      std::filesystem::remove(own);
      std::filesystem::create_directory(own);
      for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(shared))
        std::filesystem::create_symlink(entry.path(), own / entry.path().filename());
    }
    std::filesystem::remove(own / name);
    Write("data/startup/" + folder + "/" + name, bytes);
  }

private:
  static inline const std::vector<std::pair<std::string, std::string>> kTestSettings = {
    {"Screen Width", "640"}, {"Screen Height", "480"}, {"Sleep time While In Login", "1"},
    {"Sleep time", "1"},     {"Sleep time while Lost Focus", "1"}, {"Thread Count", "2"},
    {"Client Outgoing Port", "0"},
    // Software rendering draws dense grass slowly: only the tests of the grass grow it.
    {"Viewing Range Grass", "0"},
    // Pictures are taken at the shipped values, which llvmpipe would otherwise start lighter.
    {"Full Quality On Software Renderer", "True"},
  };
};
