#pragma once
// Where content lives. Content (textures, models, sounds, fonts, scripts, mod descriptors) is
// opened by a content name such as "Textures\Sky.dds", never by a folder; FileSystem turns the
// name into a file path below the program folder:
// - client before joining a server: the shipped "data\startup\" folder;
// - client in a game: the server's link list, which maps each shared name to a local file of
//   the same SHA-1 digest under "data\shared\" or to a downloaded copy "data\cache\<digest>.dat";
// - server: always its own "data\shared\" folder, whose files it shares with every client.
// Names use "\" or "/" and any letter case; the folders on disk are matched case-insensitively.
//
// One global instance per program, created by Initialize at start-up. Initialize starts the hash
// thread, which lists and hashes every file under "data\shared\" while start-up goes on; the
// readers of that list wait for it in 1 ms steps. Everything else runs on the main thread
// (client) or the engine thread (server).

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class PacketData;

// One local file under "data\shared\".
struct SharedFile
{
  std::string mName; // relative to the shared folder, "\"-separated, lower-case
  int64_t mTime = 0; // last-write time as listed
  std::string mHash; // digest text
};

// One entry of the server's link list.
struct FileLink
{
  std::string mHash; // digest text the server sent
  std::string mName; // the server's lower-case relative name
  std::string mPath; // relative to the program folder: "data\shared\<local name>" or "data\cache\<digest>.dat"
};

class FileSystem
{
public:
  enum Role
  {
    eClient,
    eServer,
  };

  enum Folder
  {
    eStartupFolder, // shipped content, used before a link list exists
    eSharedFolder,  // content a server shares; hashed at start-up on both sides
    eCacheFolder,   // files downloaded from servers, named by digest
    ePrivateFolder, // the player's own files: saves, settings of single-player worlds
  };

  // Downloaded files are "<digest><kCacheExtension>" in the cache folder.
  static constexpr const char* kCacheExtension = ".dat";

  // Creates the global instance below the program folder (or base, when given, with a trailing
  // "/") and starts the hash thread at below-normal priority. Main thread, once at start-up.
  static void Initialize(Role role, const std::string& base = "");
  // Waits for the hash thread, then forgets both lists and the instance.
  static void Shutdown();

  // The full path of a data folder with a trailing "/", in the letter case found on disk; the
  // parts that do not exist yet are spelled as above ("Data/cache/" when only "Data" exists).
  static std::string FolderPath(Folder folder);

  // Turns a content name into a full path in place. False when the name matches nothing: with a
  // link list, a name the list does not hold stays exactly as it was; a name that climbs out of
  // its folder ("..", absolute) is refused, logged and emptied so that no loader opens it.
  static bool ResolvePath(std::string& name);
  // The path of name below a data folder, matched case-insensitively. False, with a log line and
  // path empty, when the name climbs out of the folder.
  static bool ResolveInFolder(Folder folder, const std::string& name, std::string& path);
  // True when the content name resolves to a file that can be opened.
  static bool FileExists(const std::string& name);
  // Appends the content names directly in folder (a lower-case prefix ending in "\", or empty)
  // with the extension ("*" or empty for all). Client: the link list's names; server: its own
  // shared files, after waiting for the hash thread.
  static void FindFiles(const std::string& folder, const std::string& extension, std::vector<std::string>& names);

  // Client: replaces the link list with the one the server sent in its login answer. Each entry
  // points to a local shared file of the same digest (waits for the hash thread) or to the cache.
  // -1, with a log line and the link list left empty, when the list is malformed.
  static int ReadLinks(PacketData& packet);
  // Server: appends the link list of its shared files (waits for the hash thread).
  static void WriteLinks(PacketData& packet);
  // Client: replaces the link list from (digest, name) pairs; ReadLinks' checked result.
  static void SetLinks(const std::vector<std::pair<std::string, std::string>>& links);
  // The digests of linked files that are not on disk, each once, in link order.
  static void FindMissingLinks(std::vector<std::string>& hashes);
  // The lower-case shared name of the first local file with that digest, or "" (waits for the hash thread).
  static std::string FindLocalFileByHash(const std::string& hash);
  // A copy of the shared-file list (waits for the hash thread).
  static std::vector<SharedFile> SharedFiles();
  static bool IsHashingDone();

  // The digest text of a file: SHA-1 as 40 upper-case hexadecimal digits. False, with the error
  // "Could not open for hashing: <path>", when the file cannot be read. Any thread.
  static bool GenerateHashOfFile(const std::string& path, std::string& hash);
  // The digest text of bytes in memory. Any thread.
  static std::string GenerateHashOfBytes(std::string_view bytes);
  // True for exactly 40 upper-case hexadecimal digits, the digest text and the only form a
  // digest may take in a file name.
  static bool IsDigestText(std::string_view text);

  // Appends a record (empty digest, real letter case, "\"-separated) for every file below
  // base + folder whose name matches pattern ("*", "*.ini"; case-insensitive); with recurse,
  // subfolders too. Entries of a folder come in name order. Any thread.
  static void ListFiles(const std::string& base, const std::string& folder, const std::string& pattern,
                        std::vector<SharedFile>& files, bool recurse);

  ~FileSystem();

private:
  FileSystem(Role role, std::string base);

  static FileSystem* Instance();
  static std::string Base();
  // folder + name, each part matched case-insensitively. False, and path empty, for names that
  // climb out of the folder.
  static bool ResolveBelow(const std::string& folder, const std::string& name, std::string& path);
  static bool ResolveContentName(const std::string& name, std::string& path);
  static bool CanOpen(const std::string& path);

  void HashThread();
  void HashSharedFiles();
  void WaitForHashing() const;

  Role mRole;
  std::string mBase;
  std::vector<SharedFile> mFiles; // written by the hash thread until mHashingDone
  std::vector<FileLink> mLinks;
  std::thread mThread;
  bool mHashingStarted = false;
  std::atomic<bool> mHashingDone{false};
};
