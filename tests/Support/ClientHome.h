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

private:
  static inline const std::vector<std::pair<std::string, std::string>> kTestSettings = {
    {"Screen Width", "640"}, {"Screen Height", "480"}, {"Sleep time While In Login", "1"},
    {"Sleep time", "1"},     {"Sleep time while Lost Focus", "1"}, {"Thread Count", "2"},
    {"Client Outgoing Port", "0"},
    // Software rendering draws dense grass slowly: only the tests of the grass grow it.
    {"Viewing Range Grass", "0"},
  };
};
