// ContentMaker <folder> [face folder]: writes the client's default interface content into the
// folder: the bitmap fonts made from DejaVu Sans and DejaVu Sans Mono at 10 to 32 pixels in
// Fonts/<family>/, the interface skins in Textures/, and the default world's terrain textures
// in Textures/Terrain/ with the noise texture in Textures/, and the sky's noise volume and night
// sky, the grass blades, the power cable, the front end's background, the mouse pointer and the
// window icon in Textures/, with the
// models' environment and irradiance cubes there (EnvironmentCubePainter); then the sun, effect
// and tool sprites (EffectTexturePainter, ToolTexturePainter), the sound effects in sounds/ and the
// music in Music/ (SoundEffectSynth, MusicSynth), and the models' textures in their folders
// (ModelTexturePainter). The faces come from the face folder (Debian's fonts-dejavu-core when not
// given). The same inputs always give the same bytes.
//
// ContentMaker --model-sources <folder>: writes the glTF sources of the default models
// (StaticModelMaker) and of the default avatar with its clips (AvatarModelMaker) into the folder,
// for the model tool's import script data/models/.

#include "Client/ContentMaker/AvatarModelMaker.h"
#include "Client/ContentMaker/CableTexturePainter.h"
#include "Client/ContentMaker/CursorPainter.h"
#include "Client/ContentMaker/EffectTexturePainter.h"
#include "Client/ContentMaker/EnvironmentCubePainter.h"
#include "Client/ContentMaker/FontBaker.h"
#include "Client/ContentMaker/GrassTexturePainter.h"
#include "Client/ContentMaker/LoginBackgroundPainter.h"
#include "Client/ContentMaker/ModelTexturePainter.h"
#include "Client/ContentMaker/MusicSynth.h"
#include "Client/ContentMaker/SkinPainter.h"
#include "Client/ContentMaker/SkyTexturePainter.h"
#include "Client/ContentMaker/SoundEffectSynth.h"
#include "Client/ContentMaker/StaticModelMaker.h"
#include "Client/ContentMaker/TerrainTexturePainter.h"
#include "Client/ContentMaker/ToolTexturePainter.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
constexpr const char* kDefaultFaceFolder = "/usr/share/fonts/truetype/dejavu/";
constexpr int kSmallestFont = 10;
constexpr int kLargestFont = 32;

struct Family
{
  const char* mName;
  const char* mFaceFile;
};
constexpr Family kFamilies[] = {{"DejaVuSans", "DejaVuSans.ttf"}, {"DejaVuSansMono", "DejaVuSansMono.ttf"}};

bool MakeFolder(const std::string& folder)
{
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    std::fprintf(stderr, "Could not create %s: %s\n", folder.c_str(), error.message().c_str());
  return !error;
}
} // namespace

int main(int argc, char** argv)
{
  if (argc == 3 && std::string(argv[1]) == "--model-sources")
  {
    const std::string sources = std::string(argv[2]) + "/";
    return MakeFolder(sources) && StaticModelMaker::WriteAll(sources) == 0 && AvatarModelMaker::WriteAll(sources) == 0
             ? 0
             : 1;
  }
  if (argc < 2 || argc > 3)
  {
    std::fprintf(stderr, "Usage: ContentMaker <folder> [face folder] | ContentMaker --model-sources <folder>\n");
    return 2;
  }
  std::string folder = std::string(argv[1]) + "/";
  std::string faces = argc == 3 ? std::string(argv[2]) + "/" : kDefaultFaceFolder;
  for (const Family& family : kFamilies)
  {
    std::string fontFolder = folder + "Fonts/" + family.mName + "/";
    if (!MakeFolder(fontFolder))
      return 1;
    for (int pixels = kSmallestFont; pixels <= kLargestFont; ++pixels)
      if (FontBaker::Bake(faces + family.mFaceFile, family.mName, pixels, fontFolder) < 0)
        return 1;
  }
  std::string skins = folder + "Textures/";
  if (!MakeFolder(skins) || SkinPainter::PaintAll(skins) < 0 || TerrainTexturePainter::PaintAll(skins) < 0 ||
      SkyTexturePainter::PaintAll(skins) < 0 || GrassTexturePainter::PaintAll(skins) < 0 ||
      CableTexturePainter::PaintAll(skins) < 0 || LoginBackgroundPainter::Paint(skins) < 0 ||
      CursorPainter::PaintAll(skins) < 0)
    return 1;
  if (EnvironmentCubePainter::PaintAll(skins) < 0 || EffectTexturePainter::PaintAll(folder) < 0 ||
      ToolTexturePainter::PaintAll(skins) < 0 || SoundEffectSynth::SynthesizeAll(folder) < 0 ||
      MusicSynth::SynthesizeAll(folder) < 0 || ModelTexturePainter::PaintAll(folder) < 0)
    return 1;
  return 0;
}
