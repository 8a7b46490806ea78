#pragma once
// A program folder for the erosion tool: the shipped Pluvane.cfg (with a small window and the
// settings a test changes) and shaders, the build's DejaVu Sans at 20 pixels as its status font,
// and input maps of a cone. Point VOSTREL_HOME at Path().

#include "Pluvane/Inputs/InputMaps.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Support/TempFolder.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class PluvaneHome : public TempFolder
{
public:
  static constexpr int kMapSize = 64;
  static constexpr float kConeTop = 0.8f;
  static constexpr float kConeFoot = 0.1f;

  explicit PluvaneHome(const std::vector<std::pair<std::string, std::string>>& settings = {})
  {
    std::filesystem::path shipped = std::filesystem::path(VOSTREL_SOURCE_DIR) / "data" / "pluvane";
    std::filesystem::create_directories(Path() / "Data");
    std::filesystem::copy(shipped / "Data" / "Shaders", Path() / "Data" / "Shaders");
    std::filesystem::create_directories(Path() / "Data" / "Fonts");
    std::filesystem::copy_file(FontFile(), Path() / "Data" / "Fonts" / "mainfont.fnt");
    std::filesystem::copy_file(std::filesystem::path(FontFile()).replace_extension(".dds"),
                               Path() / "Data" / "Fonts" / "DejaVuSans20pt.dds");
    SettingsFile file;
    file.LoadSettings((shipped / "Pluvane.cfg").string());
    for (const auto& [key, value] : kTestSettings)
      file.SetString(key, value);
    for (const auto& [key, value] : settings)
      file.SetString(key, value);
    file.SaveSettings(File("Pluvane.cfg"));
    mInputs.MakeCone(kMapSize, kMapSize, kConeTop, kConeFoot);
    mInputs.Write(File("Data/Textures/"));
  }

  const Pluvane::InputMaps& Inputs() const { return mInputs; }
  // The status font the build made; its page lies beside it.
  static std::filesystem::path FontFile()
  {
    return std::filesystem::path(VOSTREL_BINARY_DIR) / "content" / "Fonts" / "DejaVuSans" / "DejaVuSans20pt.fnt";
  }

private:
  static inline const std::vector<std::pair<std::string, std::string>> kTestSettings = {
    {"ScreenWidth", "128"}, {"ScreenHeight", "96"}, {"MapWidth", "64"},
    {"MapHeight", "64"},    {"SeaLevel", "0"},      {"HeightMapScale", "1"},
  };
  Pluvane::InputMaps mInputs;
};
