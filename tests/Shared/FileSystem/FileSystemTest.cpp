/*
 * Checks how FileSystem lists, hashes and resolves files in its two roles, server and client. The
 * fixture logs into a temporary folder, and Initialize is pointed either at the checked-in
 * fixtures or at that folder. Resolved names are compared with the path on disk, letter case
 * included. On a client the outcome turns on the link list: before SetLinks names lead to the
 * startup folder, afterwards to a local shared copy or the cache. FileSystem is global, so the
 * test that needs both roles shuts the server down before it starts the client.
 */
#include "Shared/FileSystem/FileSystem.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Support/TempFolder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>

namespace
{
const std::string kFixtures = std::string(VOSTREL_TEST_SOURCE_DIR) + "/Fixtures/";

// Takes the expected digest from the sha1sum tool, so the hashing under test is not checked
// against itself. The result is upper-cased because FileSystem writes its digests that way. If the
// pipe cannot be opened the text is empty, and it is shorter than 40 characters if the tool prints
// less.
std::string Sha1sum(const std::string& path)
{
  // The quotes keep a path with spaces as one shell argument.
  std::string command = "sha1sum '" + path + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return "";
  std::array<char, 41> digest{};
  // The tool prints the digest first and the file name after it, so the first 40 characters are
  // the digest alone.
  size_t read = std::fread(digest.data(), 1, 40, pipe);
  pclose(pipe);
  std::string text(digest.data(), read);
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return std::toupper(c); });
  return text;
}

// Counts lines rather than occurrences: a line that holds the needle twice adds one.
int CountLines(const std::string& text, const std::string& needle)
{
  int count = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    count += line.find(needle) != std::string::npos;
  return count;
}

// Each test runs in its own process under CTest; the global file system and log are fresh.
class FileSystemTest : public testing::Test
{
protected:
  // A fatal failure here makes gtest skip the test body, so no test runs without its log.
  void SetUp() override { ASSERT_TRUE(ErrorLog::Open(mFolder.File("Test.log"))); }
  // Runs even after a failed ASSERT. The file system goes down first, while the log is still open.
  void TearDown() override
  {
    FileSystem::Shutdown();
    ErrorLog::Close();
  }
  std::string Log() const { return mFolder.Read("Test.log"); }
  std::string Base() const { return mFolder.Path().string() + "/"; }

  // gtest builds a new fixture object for each test, so no test sees another's files. The folder
  // outlives TearDown, which closes the log inside it.
  TempFolder mFolder;
};
} // namespace

TEST_F(FileSystemTest, HashThreadDigestsMatchSha1sum)
{
  FileSystem::Initialize(FileSystem::eServer, kFixtures);
  std::vector<SharedFile> files = FileSystem::SharedFiles();
  // Holds only if SharedFiles does not return before the hash thread is through, which is what
  // makes its digests complete.
  ASSERT_TRUE(FileSystem::IsHashingDone());

  // Pairs the listed name with the path on disk. Listed names are lower-case with backslashes, and
  // the comparison goes by index, so the sorted order is part of what is checked.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"empty.txt", "Data/Shared/Empty.txt"},
      {"models\\crate.bin", "Data/Shared/Models/Crate.bin"},
      {"readme.txt", "Data/Shared/Readme.txt"},
      {"scripts\\start.as", "Data/Shared/Scripts/Start.AS"},
  };
  ASSERT_EQ(files.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
  {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(files[i].mName, expected[i].first);
    EXPECT_EQ(files[i].mHash, Sha1sum(kFixtures + expected[i].second));
    EXPECT_NE(files[i].mTime, 0);
  }
}

TEST_F(FileSystemTest, DigestOfFileLongerThanOneReadMatchesSha1sum)
{
  std::string bytes;
  // 3 * 1048576 + 17 gives 3145745 bytes, so the length is no multiple of a megabyte and the last
  // 17 bytes count too. The product wraps, which is well defined for an unsigned type.
  for (uint32_t i = 0; i < 3 * (1 << 20) + 17; ++i)
    bytes.push_back(static_cast<char>((i * 7919u) >> 5));
  mFolder.Write("big.bin", bytes);

  std::string hash;
  ASSERT_TRUE(FileSystem::GenerateHashOfFile(mFolder.File("big.bin"), hash));
  EXPECT_EQ(hash, Sha1sum(mFolder.File("big.bin")));
  // Hashing in memory must agree with hashing the file in portions.
  EXPECT_EQ(FileSystem::GenerateHashOfBytes(bytes), hash);
}

TEST_F(FileSystemTest, UnreadableFileIsLoggedAndGivesNoDigest)
{
  std::string hash;
  EXPECT_FALSE(FileSystem::GenerateHashOfFile(mFolder.File("missing.bin"), hash));
  EXPECT_EQ(CountLines(Log(), "Could not open for hashing: " + mFolder.File("missing.bin")), 1);
}

TEST_F(FileSystemTest, EmptySharedFolderGivesNoFilesAndLinksPointToTheCache)
{
  // The folders are made in lower case, which is why the cache path expected below starts with
  // "data" and not "Data".
  std::filesystem::create_directories(mFolder.Path() / "data/shared");
  FileSystem::Initialize(FileSystem::eClient, Base());
  EXPECT_TRUE(FileSystem::SharedFiles().empty());

  const std::string hash(40, 'A');
  FileSystem::SetLinks({{hash, "readme.txt"}});
  // Differs from the linked name in its capital, so the lookup has to ignore case.
  std::string name = "Readme.txt";
  FileSystem::ResolvePath(name);
  // Nothing was stored in the cache. The name still turns into the path where the file would be.
  EXPECT_EQ(name, Base() + "data/cache/" + hash + ".dat");
}

TEST_F(FileSystemTest, MissingSharedFolderGivesNoFiles)
{
  // The temporary folder has no data folder at all here, not even an empty one.
  FileSystem::Initialize(FileSystem::eServer, Base());
  EXPECT_TRUE(FileSystem::SharedFiles().empty());
}

// With no SetLinks call the client falls back to the startup folder. A missing file still
// resolves, so ResolvePath returning true says that the name is allowed, not that the file is
// there; FileExists answers that.
TEST_F(FileSystemTest, NamesResolveToTheStartupFolderBeforeAnyLinkList)
{
  FileSystem::Initialize(FileSystem::eClient, kFixtures);
  struct Case
  {
    std::string name;
    // What the name holds after the call; a refused name is emptied.
    std::string path;
    bool resolved;
  };
  // The first climbing name would land on a real fixture, Data/Shared/Readme.txt, so it is refused
  // for leaving the folder and not for being absent. The second enters one folder and climbs
  // three, ending two levels above the startup folder.
  const std::vector<Case> cases = {
      // The folders on disk differ in case; the parts that exist are found.
      {"Textures\\Sky.dds", kFixtures + "Data/Startup/Textures/Sky.DDS", true},
      // A file that is not there keeps the case it was asked with.
      {"Textures\\Missing.dds", kFixtures + "Data/Startup/Textures/Missing.dds", true},
      {"Sounds/Boom.WAV", kFixtures + "Data/Startup/Sounds/Boom.WAV", true},
      // Climbing out of the folder is refused.
      {"..\\Shared\\Readme.txt", "", false},
      {"Textures\\..\\..\\..\\Secret", "", false},
      {"/etc/passwd", "", false},
  };
  for (const Case& test : cases)
  {
    SCOPED_TRACE(test.name);
    std::string name = test.name;
    EXPECT_EQ(FileSystem::ResolvePath(name), test.resolved);
    EXPECT_EQ(name, test.path);
  }
  EXPECT_TRUE(FileSystem::FileExists("TEXTURES\\SKY.DDS"));
  EXPECT_FALSE(FileSystem::FileExists("Textures\\Missing.dds"));
  EXPECT_FALSE(FileSystem::FileExists("..\\Shared\\Readme.txt"));
}

TEST_F(FileSystemTest, ResolvesBeforeInitialize)
{
  std::string name = "Textures\\Sky.dds";
  EXPECT_TRUE(FileSystem::ResolvePath(name));
  // The base is not set by the test, so only the end of the path is checked.
  EXPECT_NE(name.find("/data/startup/Textures/Sky.dds"), std::string::npos) << name;
}

TEST_F(FileSystemTest, LinkListResolvesToLocalCopiesOrTheCache)
{
  // A local shared file with a server file's digest stands in for it, whatever its name.
  mFolder.Write("Data/Shared/Local/Copy.DDS", "sky");
  // The content does not have this digest. A cached file is found by its name alone, without being
  // hashed again.
  mFolder.Write("Data/Cache/" + std::string(40, 'B') + ".dat", "cached");
  FileSystem::Initialize(FileSystem::eClient, Base());
  const std::string skyHash = FileSystem::GenerateHashOfBytes("sky");
  const std::string cachedHash(40, 'B');
  const std::string missingHash(40, 'C');
  // One link for each outcome: a local copy, a cached file and a file still to be fetched.
  FileSystem::SetLinks({{skyHash, "textures\\sky.dds"}, {cachedHash, "models\\crate.tkel"}, {missingHash, "a.ini"}});

  struct Case
  {
    std::string name;
    std::string path;
    // A linked file that has not arrived yet has resolved true and exists false.
    bool resolved;
    bool exists;
  };
  const std::vector<Case> cases = {
      {"Textures\\Sky.dds", Base() + "Data/Shared/Local/Copy.DDS", true, true},
      {"models/CRATE.tkel", Base() + "Data/Cache/" + cachedHash + ".dat", true, true},
      {"A.ini", Base() + "Data/Cache/" + missingHash + ".dat", true, false},
      // Not in the list: unchanged, and no fallback to the startup folder.
      {"Textures\\Other.dds", "Textures\\Other.dds", false, false},
      // Unless it climbs out: then no loader may open it.
      {"../../etc/passwd", "", false, false},
  };
  for (const Case& test : cases)
  {
    SCOPED_TRACE(test.name);
    std::string name = test.name;
    EXPECT_EQ(FileSystem::ResolvePath(name), test.resolved);
    EXPECT_EQ(name, test.path);
    // Uses test.name because ResolvePath has already overwritten the local copy with a path.
    EXPECT_EQ(FileSystem::FileExists(test.name), test.exists);
  }
}

TEST_F(FileSystemTest, MissingLinksAreRequestedOncePerDigest)
{
  mFolder.Write("data/cache/" + std::string(40, 'B') + ".dat", "cached");
  FileSystem::Initialize(FileSystem::eClient, Base());
  const std::string missing(40, 'C');
  // Two names share one digest, and one file is already cached. Four links therefore leave two
  // digests to request, in link order.
  FileSystem::SetLinks({{missing, "first.as"}, {std::string(40, 'B'), "cached.as"}, {missing, "second.as"},
                        {std::string(40, 'D'), "third.as"}});

  std::vector<std::string> hashes;
  FileSystem::FindMissingLinks(hashes);
  EXPECT_EQ(hashes, (std::vector<std::string>{missing, std::string(40, 'D')}));
  std::string log = Log();
  EXPECT_EQ(CountLines(log, "Requesting file: first.as"), 1);
  // The second name is logged as well, although its digest is requested only once.
  EXPECT_EQ(CountLines(log, "Requesting file: second.as"), 1);
  EXPECT_EQ(CountLines(log, "Requesting file: cached.as"), 0);
}

// A folder argument matches only names directly in it, the extension ignores case, and "*" or an
// empty extension also accepts names without a dot. Results keep the spelling of the link, as in
// "b.Ini".
TEST_F(FileSystemTest, ClientFindsFilesAmongTheLinks)
{
  FileSystem::Initialize(FileSystem::eClient, Base());
  std::vector<std::string> names;
  FileSystem::FindFiles("", "ini", names);
  EXPECT_TRUE(names.empty()) << "nothing before a link list";

  FileSystem::SetLinks({{std::string(40, '1'), "a.ini"},
                        {std::string(40, '2'), "b.Ini"},
                        {std::string(40, '3'), "mods\\c.ini"},
                        {std::string(40, '4'), "readme"},
                        {std::string(40, '5'), "mods\\d.txt"}});
  struct Case
  {
    std::string folder;
    std::string extension;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"", "INI", {"a.ini", "b.Ini"}},
      {"", "*", {"a.ini", "b.Ini", "readme"}},
      {"", "", {"a.ini", "b.Ini", "readme"}},
      {"mods\\", "ini", {"mods\\c.ini"}},
      {"mods\\", "*", {"mods\\c.ini", "mods\\d.txt"}},
      {"other\\", "*", {}},
  };
  for (const Case& test : cases)
  {
    SCOPED_TRACE(test.folder + " " + test.extension);
    // Clearing leaves only this case's names to compare.
    names.clear();
    FileSystem::FindFiles(test.folder, test.extension, names);
    EXPECT_EQ(names, test.names);
  }
}

TEST_F(FileSystemTest, ServerFindsAndResolvesItsOwnSharedFiles)
{
  mFolder.Write("Data/Shared/Mods/A.INI", "a");
  mFolder.Write("Data/Shared/Mods/Sub/B.ini", "b");
  mFolder.Write("Data/Shared/Mods/readme.txt", "r");
  mFolder.Write("Data/Shared/Mods/NoDot", "n");
  mFolder.Write("Data/Shared/Top.ini", "t");
  FileSystem::Initialize(FileSystem::eServer, Base());

  std::vector<std::string> names;
  FileSystem::FindFiles("mods\\", "ini", names);
  // Sub/B.ini is left out because the search does not descend into subfolders.
  EXPECT_EQ(names, (std::vector<std::string>{"mods\\a.ini"}));
  names.clear();
  FileSystem::FindFiles("mods\\", "*", names);
  EXPECT_EQ(names, (std::vector<std::string>{"mods\\a.ini", "mods\\nodot", "mods\\readme.txt"}));

  // The server ignores links and the startup folder: every name lives in its shared folder.
  std::string name = "MODS\\a.ini";
  EXPECT_TRUE(FileSystem::ResolvePath(name));
  // Listed names are lower-case, but resolving leads back to the spelling on disk.
  EXPECT_EQ(name, Base() + "Data/Shared/Mods/A.INI");
  EXPECT_TRUE(FileSystem::FileExists("top.INI"));
  EXPECT_FALSE(FileSystem::FileExists("..\\..\\Top.ini"));
}

TEST_F(FileSystemTest, DataFoldersAreBelowTheBase)
{
  // Creates Data and Private with capitals and nothing else, so only these two parts can show
  // their spelling in the paths below.
  mFolder.Write("Data/Private/save.dat", "");
  FileSystem::Initialize(FileSystem::eClient, Base());
  EXPECT_EQ(FileSystem::FolderPath(FileSystem::ePrivateFolder), Base() + "Data/Private/");
  // Folders not made yet continue the existing part's spelling.
  EXPECT_EQ(FileSystem::FolderPath(FileSystem::eCacheFolder), Base() + "Data/cache/");
  EXPECT_EQ(FileSystem::FolderPath(FileSystem::eStartupFolder), Base() + "Data/startup/");
  EXPECT_EQ(FileSystem::FolderPath(FileSystem::eSharedFolder), Base() + "Data/shared/");
}

// Plain TEST, as the check needs neither a log nor an initialized file system. Several bad texts
// are exactly 40 characters long, among them the one ending in a zero character, so length alone
// cannot refuse them.
TEST(DigestText, OnlyFortyHexadecimalDigitsAreADigest)
{
  const std::vector<std::pair<std::string, bool>> cases = {
      {std::string(40, 'A'), true},
      {"DA39A3EE5E6B4B0D3255BFEF95601890AFD80709", true},
      {"da39a3ee5e6b4b0d3255bfef95601890afd80709", false},
      {std::string(39, 'A'), false},
      {std::string(41, 'A'), false},
      {"", false},
      {std::string(38, 'A') + "..", false},
      {std::string(38, 'A') + "/x", false},
      {std::string(39, 'A') + "G", false},
      {std::string(39, 'A') + '\0', false},
  };
  for (const auto& [text, digest] : cases)
    EXPECT_EQ(FileSystem::IsDigestText(text), digest) << text;
}

TEST_F(FileSystemTest, ServerLinkListReadsBackOnTheClient)
{
  FileSystem::Initialize(FileSystem::eServer, kFixtures);
  PacketData packet;
  // Takes the place of the message id; reading later starts at position 1 to skip it.
  packet.AddByte(0);
  FileSystem::WriteLinks(packet);
  // Copied before Shutdown, since the client replaces the server in the same process.
  std::vector<SharedFile> files = FileSystem::SharedFiles();
  FileSystem::Shutdown();

  FileSystem::Initialize(FileSystem::eClient, Base());
  packet.mPosition = 1;
  ASSERT_EQ(FileSystem::ReadLinks(packet), 0);
  EXPECT_EQ(packet.Remaining(), 0u);
  std::vector<std::string> hashes;
  // The client's folder is empty, so every link is missing and the request list mirrors the
  // server's list in order.
  FileSystem::FindMissingLinks(hashes);
  ASSERT_EQ(hashes.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(hashes[i], files[i].mHash);
  std::string name = "Scripts\\Start.as";
  EXPECT_TRUE(FileSystem::ResolvePath(name));
  // Index 3 is scripts\start.as, the last of the four sorted fixtures.
  EXPECT_EQ(name, Base() + "data/cache/" + files[3].mHash + ".dat");
}

TEST_F(FileSystemTest, BadLinkListsAreRefused)
{
  FileSystem::Initialize(FileSystem::eClient, Base());
  const std::string good(40, 'A');
  struct Case
  {
    std::string label;
    std::vector<std::string> strings;
    // The number of links announced, which need not fit the strings that follow.
    uint32_t count;
    int result;
    // Digests still linked afterwards. Data that ends early gives -1 and drops the whole list,
    // while a bad digest only skips its own entry and the result stays 0.
    std::vector<std::string> linked;
  };
  const std::vector<Case> cases = {
      {"count past the data", {good, "a.ini"}, 1000000, -1, {}},
      {"string without its end", {good}, 1, -1, {}},
      {"climbing digest", {"..\\..\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd", "x.ini", good, "a.ini"}, 2, 0, {good}},
      {"short digest", {"ABC", "x.ini"}, 1, 0, {}},
      {"lower-case digest", {std::string(40, 'a'), "x.ini"}, 1, 0, {}},
  };
  for (const Case& test : cases)
  {
    SCOPED_TRACE(test.label);
    // Starts from a known link, so an empty result proves that a refused list also clears the old
    // one.
    FileSystem::SetLinks({{good, "old.ini"}});
    PacketData packet;
    packet.AddUInt(test.count);
    for (size_t i = 0; i < test.strings.size(); ++i)
    {
      // AddBytes leaves the last string without the end that AddString would give it.
      if (test.label == "string without its end" && i + 1 == test.strings.size())
        packet.AddBytes(test.strings[i].data(), uint32_t(test.strings[i].size()));
      else
        packet.AddString(test.strings[i]);
    }
    // No message id was added here, so reading starts at 0.
    packet.mPosition = 0;
    EXPECT_EQ(FileSystem::ReadLinks(packet), test.result);
    std::vector<std::string> hashes;
    FileSystem::FindMissingLinks(hashes);
    EXPECT_EQ(hashes, test.linked);
  }
}
