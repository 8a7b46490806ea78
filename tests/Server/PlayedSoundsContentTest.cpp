// Every sound the programs and the shipped scripts play by name is declared by the shipped content
// and made by the build: the names are read from the sources as written (the calls that play a
// sound and the constants that name one), the declarations from the scripts under data/, the
// made files from the default content's manifest. A name missing from either side is what a
// client logs as an invalid sound while others play. Likewise every texture, model and piece of
// music the programs and scripts load by its file name is made: one missing is a texture the
// client logs it could not load and draws without.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace
{
namespace fs = std::filesystem;
const fs::path kSource(VOSTREL_SOURCE_DIR);

std::string ReadAll(const fs::path& path)
{
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The first group of every match of the pattern in the files below the folder with one of the
// extensions.
std::set<std::string> Names(const fs::path& folder, const std::set<std::string>& extensions, const std::regex& pattern,
                            const fs::path& skip = {})
{
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
  {
    if (!entry.is_regular_file() || !extensions.contains(entry.path().extension().string()) ||
        (!skip.empty() && entry.path().string().starts_with(skip.string())))
      continue;
    const std::string text = ReadAll(entry.path());
    for (std::sregex_iterator match(text.begin(), text.end(), pattern), end; match != end; ++match)
      names.insert((*match)[1].str());
  }
  return names;
}

std::set<std::string> PlayedByPrograms()
{
  const std::regex calls(R"re((?:PlaySoundAt|PlaySound|GetSound|Play2D)\("([^"]+)\")re");
  // Constants of sound names, and a handler's local choice of one ("sound = ...").
  const std::regex constants(R"re((?:k\w*Sound\w*|\bsound)\s*=\s*"([^"]+)\")re");
  std::set<std::string> names;
  for (const char* folder : {"Server", "Client", "Shared"})
    for (const std::regex* pattern : {&calls, &constants})
      names.merge(Names(kSource / folder, {".cpp", ".h"}, *pattern, kSource / "Client" / "ContentMaker"));
  return names;
}

std::set<std::string> PlayedByScripts()
{
  // Names that end in a space are the start of names the script completes ("Impact " + kind).
  std::set<std::string> names = Names(kSource / "data", {".as"}, std::regex(R"re((?:PlaySound\(|Sound(?:2D|Name)? = )"([^"]*[^" ])\")re"));
  return names;
}

std::set<std::string> Declared()
{
  return Names(kSource / "data", {".as"}, std::regex(R"re((?:Add\w*Sound\(|mSoundName = )"([^"]+)\")re"));
}

// The first group of every line of the default content's manifest that matches.
std::set<std::string> Made(const std::regex& line)
{
  std::set<std::string> made;
  std::ifstream manifest(kSource / "data" / "default-content.sha1");
  std::smatch match;
  for (std::string text; std::getline(manifest, text);)
    if (std::regex_match(text, match, line))
      made.insert(match[1].str());
  return made;
}

std::set<std::string> MadeSounds() { return Made(std::regex(R"re([0-9A-F]{40}  sounds/(.+)\.wav)re")); }

// A content path as the client finds it: folders split by "/", letter case ignored.
std::string ContentPath(std::string name)
{
  name = std::regex_replace(name, std::regex(R"re(\\\\)re"), "/");
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return name;
}

// The files below the made folders named whole in the sources and the shipped scripts, as written
// ("Textures\\Crosshair.dds"); names completed at run time end in a folder and are not read.
std::set<std::string> LoadedByName()
{
  const std::regex named(R"re("((?:Textures|Models|Impacts|Bullet|Music)\\\\[^"]+\.(?:dds|tkel|ogg|cur|ico))")re",
                         std::regex::icase);
  std::set<std::string> names;
  for (const char* folder : {"Server", "Client", "Shared"})
    names.merge(Names(kSource / folder, {".cpp", ".h"}, named, kSource / "Client" / "ContentMaker"));
  names.merge(Names(kSource / "data", {".as"}, named));
  return names;
}
} // namespace

TEST(PlayedSoundsContentTest, EverySoundPlayedByNameIsDeclaredAndMade)
{
  const std::set<std::string> programs = PlayedByPrograms(), scripts = PlayedByScripts();
  // The reading finds the names it must: ones the server plays where a player is, ones a client
  // plays to itself and ones the scripts play.
  for (const char* known : {"Jump", "Material Mining", "Hurt"})
    EXPECT_TRUE(programs.contains(known)) << known;
  for (const char* known : {"Jump2D", "Material Mining Failure2D"})
    EXPECT_TRUE(programs.contains(known)) << known;
  for (const char* known : {"Quest Game Start", "Pistol Shot", "Ammobox Pickup2D"})
    EXPECT_TRUE(scripts.contains(known)) << known;

  const std::set<std::string> declared = Declared(), made = MadeSounds();
  for (const std::set<std::string>* played : {&programs, &scripts})
    for (const std::string& name : *played)
    {
      EXPECT_TRUE(declared.contains(name)) << "played but not declared: " << name;
      EXPECT_TRUE(made.contains(name)) << "played but not made: " << name;
    }
  for (const std::string& name : declared)
    EXPECT_TRUE(made.contains(name)) << "declared but not made: " << name;
}

TEST(LoadedByNameContentTest, EveryTextureModelAndMusicLoadedByNameIsMade)
{
  std::set<std::string> made;
  for (const std::string& path : Made(std::regex(R"re([0-9A-F]{40}  (.+))re")))
    made.insert(ContentPath(path));
  std::set<std::string> loaded;
  for (const std::string& name : LoadedByName())
    loaded.insert(ContentPath(name));
  // The reading finds the names it must: the cube maps that light models, a bar the interface
  // names in lower case, a model and the music a script names.
  for (const char* known : {"textures/cloudyhillscubemap2.dds", "textures/irradiancecube.dds",
                            "textures/healthbarred.dds", "models/settler.tkel", "music/game.ogg"})
    EXPECT_TRUE(loaded.contains(known)) << known;
  for (const std::string& name : loaded)
    EXPECT_TRUE(made.contains(name)) << "loaded by name but not made: " << name;
}
