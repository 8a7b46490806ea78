/*
 * Runs mod loading and the client start-up scripts against a throwaway game folder. A test
 * installs descriptors, INF files and scripts below the folder's home directory, starts the file
 * system as client or server, and then calls LoadMods or RunClientScripts. The outcome is read
 * from the result code, from mConsole, where scripts report that they ran, and from the log. Files
 * must be in place before StartFileSystem, because a client's link list is made from what is on
 * disk at that moment. The many ways a mod can fail are rows of ModCase run by one parameterized
 * test.
 */
#include "ScriptTestSupport.h"

#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Script/ModManager.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

namespace
{
// A file of the test program folder: its path below the folder ("/"-separated) and its bytes,
// or "@name" for a fixture script of the mods folder beside the test.
using FileList = std::vector<std::pair<std::string, std::string>>;

// An empty location refers to the shared folder itself, so Descriptor("", "plain.inf") leads to
// data/shared/plain.inf. Passing an empty string for enabled drops that key altogether, which is a
// different case from "false": the first stops loading, the second does not.
std::string Descriptor(const std::string& location, const std::string& inf, const std::string& enabled = "true")
{
  std::string text = "// mod descriptor\n";
  if (!enabled.empty())
    text += "Enabled=" + enabled + "\n";
  return text + "DataLocation=" + location + "\nDataFilename=" + inf + "\n";
}

// Naming a key in leaveOut drops its line, which lets a test check how a missing key is reported.
// An empty leaveOut matches no key, so the text is complete.
std::string Inf(const std::string& modName, const std::string& script, const std::string& leaveOut = "")
{
  FileList keys = {{"Version", "1.5"},      {"GameVersion", "0.25"},    {"ModName", modName},
                   {"ModLongName", "The " + modName + " mod"}, {"InstallScript", script}, {"Webpage", "none"}};
  std::string text;
  for (const auto& [key, value] : keys)
    if (key != leaveOut)
      text += key + "=" + value + "\n";
  return text;
}

std::string ReadFixture(const std::string& name)
{
  // Binary mode keeps the fixture's bytes unchanged. A file that can't be opened gives an empty
  // string, not an error, so a mistyped fixture name shows up later as a script without content.
  std::ifstream in(std::string(VOSTREL_TEST_SOURCE_DIR) + "/mods/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ModTest : public ScriptTest
{
protected:
  explicit ModTest(ScriptManager::Side side = ScriptManager::eClient) : ScriptTest(side) {}

  void SetUp() override
  {
    ScriptTest::SetUp();
    mHome = mFolder.File("home");
    ::setenv("VOSTREL_HOME", mHome.c_str(), 1);
    // 0.05 seconds keeps the looping script's test short, and it is the 50 ms that the expected
    // log text of that case names. Changing one means changing the other.
    mMods.SetTimeLimit(0.05);
  }
  void TearDown() override
  {
    // The file system and the environment variable are shared by the whole process, so both are
    // reset here before the next test sets up its own folder.
    FileSystem::Shutdown();
    ::unsetenv("VOSTREL_HOME");
    ScriptTest::TearDown();
  }

  void Install(const FileList& files)
  {
    // A leading "@" is cut off and the rest names the fixture to copy, so "@plain.as" installs the
    // content of mods/plain.as. Other text is written as it stands.
    for (const auto& [path, bytes] : files)
      mFolder.Write("home/" + path, bytes.starts_with("@") ? ReadFixture(bytes.substr(1)) : bytes);
  }
  // The server shares its own folder. A client with shared files resolves through a link list
  // naming every one of them, as after a login; without, through its start-up folder.
  void StartFileSystem(FileSystem::Role role)
  {
    FileSystem::Initialize(role, mHome + "/");
    std::filesystem::path shared = std::filesystem::path(mHome) / "data" / "shared";
    // The start-up script tests install nothing below data/shared, so their client leaves here
    // without a link list.
    if (role == FileSystem::eServer || !std::filesystem::exists(shared))
      return;
    std::vector<std::pair<std::string, std::string>> links;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(shared))
    {
      if (!entry.is_regular_file())
        continue;
      std::string hash;
      // ASSERT_TRUE returns from this helper only. The calling test is marked as failed but
      // carries on, without the links having been set.
      ASSERT_TRUE(FileSystem::GenerateHashOfFile(entry.path().string(), hash));
      // Link names are relative to the shared folder, in lower case and with backslashes:
      // data/shared/mods/forest/forest.as becomes mods\forest\forest.as.
      std::string name = ToLower(std::filesystem::relative(entry.path(), shared).string());
      std::replace(name.begin(), name.end(), '/', '\\');
      links.emplace_back(hash, name);
    }
    // Directory iteration has no specified order, so sorting by name gives the same list on every
    // run.
    std::sort(links.begin(), links.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    FileSystem::SetLinks(links);
  }

  std::string mHome;
  ModManager mMods;
};

class ServerModTest : public ModTest
{
protected:
  // The side given here reaches the ScriptManager, while StartFileSystem takes its role
  // separately. A server test has to choose the server in both places.
  ServerModTest() : ModTest(ScriptManager::eServer) {}
};

const FileList kForestMod = {
  {"data/shared/forest.ini", Descriptor("mods\\forest", "forest.inf")},
  {"data/shared/mods/forest/forest.inf", Inf("forest", "forest.as")},
  {"data/shared/mods/forest/forest.as", "@forest.as"},
  {"data/shared/common.as", "@common.as"},
};
} // namespace

TEST_F(ModTest, ClientRunsTheInstallScriptWithClientDefined)
{
  Install(kForestMod);
  StartFileSystem(FileSystem::eClient);
  ASSERT_EQ(mMods.LoadMods(), 0) << LogText();

  // The script's own message shows which side it was compiled for. The server test installs the
  // same files and expects SERVER instead.
  EXPECT_EQ(mConsole, std::vector<std::string>{"forest on CLIENT"});
  ASSERT_EQ(mMods.Mods().size(), 1u);
  const ModInfo& mod = mMods.Mods()[0];
  EXPECT_EQ(mod.mDescriptorName, "forest.ini");
  // The descriptor was written without the closing backslash, so loading must have added it.
  EXPECT_EQ(mod.mDataLocation, "mods\\forest\\");
  EXPECT_EQ(mod.mDataFileName, "forest.inf");
  EXPECT_EQ(mod.mModName, "forest");
  EXPECT_EQ(mod.mModLongName, "The forest mod");
  EXPECT_EQ(mod.mInstallScript, "forest.as");
  EXPECT_EQ(mod.mVersion, 1.5f);
  EXPECT_EQ(mod.mGameVersion, 0.25f);
  EXPECT_TRUE(mod.mEnabled);
  EXPECT_TRUE(mod.mLoaded);
  EXPECT_TRUE(Logged("Loading mod: forest"));
  // The module goes by the mod's name and is still in the engine after the install script has
  // finished.
  EXPECT_NE(mScripts.Engine()->GetModule("forest"), nullptr);
}

TEST_F(ServerModTest, ServerRunsTheInstallScriptWithServerDefined)
{
  Install(kForestMod);
  StartFileSystem(FileSystem::eServer);
  ASSERT_EQ(mMods.LoadMods(), 0) << LogText();
  EXPECT_EQ(mConsole, std::vector<std::string>{"forest on SERVER"});
}

struct ModCase
{
  const char* mName;
  FileList mFiles;
  int mResult;
  std::vector<std::string> mConsole; // install scripts say what ran
  std::vector<std::string> mLogged;  // texts some log line contains
};

// GoogleTest finds this overload by its name and uses it when it prints a parameter, so a failure
// shows the case name instead of a dump of the struct.
void PrintTo(const ModCase& test, std::ostream* out)
{
  *out << test.mName;
}

class ModCaseTest : public ServerModTest, public testing::WithParamInterface<ModCase>
{
};

TEST_P(ModCaseTest, LoadsModsInOrderAndStopsWhereItMust)
{
  const ModCase& test = GetParam();
  Install(test.mFiles);
  // The case without a descriptor installs no files at all, so the shared folder has to be made
  // here. Where it already exists the call changes nothing.
  std::filesystem::create_directories(std::filesystem::path(mHome) / "data" / "shared");
  StartFileSystem(FileSystem::eServer);
  EXPECT_EQ(mMods.LoadMods(), test.mResult) << LogText();
  EXPECT_EQ(mConsole, test.mConsole) << LogText();
  for (const std::string& text : test.mLogged)
    EXPECT_NE(LogText().find(text), std::string::npos) << text << "\n" << LogText();
}

// Holds no descriptor, so on its own it gives LoadMods no mod to find. The cases add .ini files
// that point to it, and a second one makes the same mod run twice.
const FileList kPlain = {{"data/shared/plain.inf", Inf("plain", "plain.as")}, {"data/shared/plain.as", "@plain.as"}};

FileList With(FileList files, const FileList& more)
{
  // The first list was taken by value, so kPlain itself stays unchanged from case to case.
  files.insert(files.end(), more.begin(), more.end());
  return files;
}

INSTANTIATE_TEST_SUITE_P(
  Mods, ModCaseTest,
  testing::Values(
    ModCase{"NoDescriptor", {}, 0, {}, {}},
    ModCase{"DisabledModLoadsAllTheSame",
            With(kPlain, {{"data/shared/a.ini", Descriptor("", "plain.inf", "false")}}),
            0,
            {"installed plain"},
            {}},
    ModCase{"DescriptorWithoutEnabledStopsLoading",
            With(kPlain,
                 {{"data/shared/a.ini", Descriptor("", "plain.inf")},
                  {"data/shared/b.ini", Descriptor("", "plain.inf", "")},
                  {"data/shared/c.ini", Descriptor("", "plain.inf")}}),
            -1,
            {"installed plain"},
            {"Enabled"}},
    ModCase{"InfWithoutWebpageStopsLoading",
            {{"data/shared/a.ini", Descriptor("mods\\web", "web.inf")},
             {"data/shared/mods/web/web.inf", Inf("web", "plain.as", "Webpage")},
             {"data/shared/mods/web/plain.as", "@plain.as"}},
            -1,
            {},
            {"Webpage"}},
    ModCase{"MissingInfIsReported",
            {{"data/shared/a.ini", Descriptor("mods\\gone\\", "missing.inf")}},
            -1,
            {},
            {"Error: Could not load INF file: mods\\gone\\missing.inf", "Version"}},
    ModCase{"FailingInstallScriptIsLoggedAndTheNextModLoads",
            With(kPlain,
                 {{"data/shared/a.ini", Descriptor("", "failing.inf")},
                  {"data/shared/failing.inf", Inf("failing", "failing.as")},
                  {"data/shared/failing.as", "@failing.as"},
                  {"data/shared/b.ini", Descriptor("", "plain.inf")}}),
            0,
            {"failing runs", "installed plain"},
            {"Error: Script failed with error code:-1"}},
    ModCase{"ExceptionInInstallScriptCountsAsSuccess",
            With(kPlain,
                 {{"data/shared/a.ini", Descriptor("", "throwing.inf")},
                  {"data/shared/throwing.inf", Inf("throwing", "throwing.as")},
                  {"data/shared/throwing.as", "@throwing.as"},
                  {"data/shared/b.ini", Descriptor("", "plain.inf")}}),
            0,
            {"installed plain"},
            {"Error: Index out of bounds in ", " throwing int InstallScript():6"}},
    ModCase{"LoopingInstallScriptIsStopped",
            With(kPlain,
                 {{"data/shared/a.ini", Descriptor("", "looping.inf")},
                  {"data/shared/looping.inf", Inf("looping", "looping.as")},
                  {"data/shared/looping.as", "@looping.as"},
                  {"data/shared/b.ini", Descriptor("", "plain.inf")}}),
            0,
            {"installed plain"},
            {"Error: Script stopped: it ran longer than 50 ms in "}},
    ModCase{"ScriptThatDoesNotCompileStopsLoading",
            With(kPlain,
                 {{"data/shared/a.ini", Descriptor("", "broken.inf")},
                  {"data/shared/broken.inf", Inf("broken", "broken.as")},
                  {"data/shared/broken.as", "@broken.as"},
                  {"data/shared/b.ini", Descriptor("", "plain.inf")}}),
            -1,
            {},
            {"broken.as (5:10) No matching symbol 'undefinedName'",
             "Error: Please correct the errors in the script and try again."}},
    ModCase{"ScriptWithoutEntryStopsLoading",
            {{"data/shared/a.ini", Descriptor("", "entry.inf")},
             {"data/shared/entry.inf", Inf("entry", "no_entry.as")},
             {"data/shared/no_entry.as", "@no_entry.as"}},
            -1,
            {},
            {"Error: The script must have the function 'int InstallScript()'. Please add it and try again."}},
    ModCase{"IncludeClimbingOutOfTheDataFoldersIsRefused",
            {{"data/shared/a.ini", Descriptor("", "escaping.inf")},
             {"data/shared/escaping.inf", Inf("escaping", "escaping.as")},
             {"data/shared/escaping.as", "@escaping.as"},
             {"secret.as", "@secret.as"}},
            -1,
            {},
            {"Error: Refused script include outside the data folders: ..\\..\\secret.as",
             "Error: Please correct the errors in the script and try again."}},
    ModCase{"DescriptorPointingOutOfTheDataFoldersIsRefused",
            {{"data/shared/a.ini", Descriptor("..\\..", "escape.inf")},
             {"escape.inf", Inf("escape", "plain.as")},
             {"plain.as", "@plain.as"}},
            -1,
            {},
            {"Error: Could not load INF file: ..\\..\\escape.inf"}},
    ModCase{"InstallScriptOutsideTheDataFoldersIsRefused",
            {{"data/shared/a.ini", Descriptor("", "outside.inf")},
             {"data/shared/outside.inf", Inf("outside", "..\\..\\plain.as")},
             {"plain.as", "@plain.as"}},
            -1,
            {},
            {"Error: Could not find install script: ..\\..\\plain.as",
             "Error: Please correct the errors in the script and try again."}},
    ModCase{"TwoModsWithOneNameBothRun",
            With(kPlain,
                 {{"data/shared/a.ini", Descriptor("", "plain.inf")}, {"data/shared/b.ini", Descriptor("", "plain.inf")}}),
            0,
            {"installed plain", "installed plain"},
            {}}),
  [](const testing::TestParamInfo<ModCase>& info) { return std::string(info.param.mName); });

class StartupScriptTest : public ModTest
{
};

TEST_F(StartupScriptTest, RunsKeyBindingsFontsAndSoundsInOrderWithIncludesFromTheStartupFolder)
{
  // Each file comes from a different place below data, and the console order shows that key
  // bindings run first, then fonts, then sounds.
  Install({{"data/keybinds.as", "@startup_keys.as"},
           {"data/fonts.as", "@startup_fonts.as"},
           {"data/startup/sounds/sounds.as", "@startup_sounds.as"},
           {"data/startup/common.as", "@common.as"}});
  StartFileSystem(FileSystem::eClient);
  ASSERT_EQ(mScripts.RunClientScripts(mMods), 0) << LogText();
  EXPECT_EQ(mConsole, (std::vector<std::string>{"keys", "fonts", "sounds"}));
  EXPECT_NE(mMods.mSounds.Entry(), nullptr);
}

TEST_F(StartupScriptTest, FontsThatDoNotCompileStopTheStartupScripts)
{
  Install({{"data/keybinds.as", "@startup_keys.as"},
           {"data/fonts.as", "@broken.as"},
           {"data/startup/sounds/sounds.as", "@startup_sounds.as"},
           {"data/startup/common.as", "@common.as"}});
  StartFileSystem(FileSystem::eClient);
  EXPECT_EQ(mScripts.RunClientScripts(mMods), -1);
  // Key bindings had already run when the fonts failed to compile, and their effect is not undone.
  // The sounds script must not even be built, which the empty entry and the absent module below
  // both confirm.
  EXPECT_EQ(mConsole, std::vector<std::string>{"keys"});
  EXPECT_EQ(mMods.mSounds.Entry(), nullptr);
  EXPECT_EQ(mScripts.Engine()->GetModule("data\\Startup\\Sounds\\Sounds.as"), nullptr);
}

TEST_F(StartupScriptTest, StartupScriptThatFailsReturnsItsResult)
{
  Install({{"data/keybinds.as", "@failing.as"}, {"data/fonts.as", "@startup_fonts.as"}});
  StartFileSystem(FileSystem::eClient);
  // Unlike a failing install script, which LoadMods logs before going on, a start-up script's
  // negative result is passed back and ends the sequence. The fonts script is valid here, yet
  // "fonts" must not appear in the console.
  EXPECT_EQ(mScripts.RunClientScripts(mMods), -1);
  EXPECT_EQ(mConsole, std::vector<std::string>{"failing runs"});
  EXPECT_TRUE(Logged("Error: Script failed with error code:-1"));
}
