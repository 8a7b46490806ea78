/*
 * Turns content names into file paths with the help of two lists: the digests of the local shared
 * files and the links a server sent. Initialize starts a thread that fills mFiles and then sets
 * mHashingDone; functions that read mFiles call WaitForHashing first, which takes the place of a
 * lock. On a client, ReadLinks checks the received list, SetLinks ties each digest to a local or
 * cache path, FindMissingLinks reports the digests whose path cannot be opened, and
 * ResolveContentName looks names up in the links.
 */
#include "Shared/FileSystem/FileSystem.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fnmatch.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

#include <botan/filters.h>
#include <botan/pipe.h>

#include "Platform/Files/ContentPath.h"
#include "Platform/Files/ProgramFolder.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/TextHelpers.h"

namespace fs = std::filesystem;

namespace
{
std::unique_ptr<FileSystem> gFileSystem;

// One spelling per folder; the disk may hold another letter case.
const char* const kFolderNames[] = {"data\\startup", "data\\shared", "data\\cache", "data\\private"};

constexpr size_t kHashReadSize = 1 << 20;

void SleepOneMillisecond()
{
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string ToForwardSlashes(std::string name)
{
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

std::string ToBackslashes(std::string name)
{
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// Hashing must not slow the start-up it runs beside.
void LowerThisThreadsPriority()
{
  // Linux keeps a nice value per thread, so giving the thread id slows this thread alone; 5 ranks
  // below the default 0.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
}

Botan::Pipe MakeDigestPipe()
{
  // The pipe owns and deletes the filters, hence the bare new. Upper case matters: IsDigestText
  // accepts no lower-case digits, and digests are compared as text.
  return Botan::Pipe(new Botan::Hash_Filter("SHA-1"), new Botan::Hex_Encoder(Botan::Hex_Encoder::Uppercase));
}
} // namespace

FileSystem::FileSystem(Role role, std::string base) : mRole(role), mBase(std::move(base))
{
}

FileSystem::~FileSystem()
{
  // Destroying a std::thread that is still joinable ends the program.
  if (mThread.joinable())
    mThread.join();
}

void FileSystem::Initialize(Role role, const std::string& base)
{
  Shutdown();
  gFileSystem.reset(new FileSystem(role, base.empty() ? ProgramFolder() : base));
  FileSystem& instance = *gFileSystem;
  // Set before the thread exists and not changed afterwards, so this plain bool needs no atomic.
  instance.mHashingStarted = true;
  instance.mThread = std::thread(&FileSystem::HashThread, &instance);
}

void FileSystem::Shutdown()
{
  if (!gFileSystem)
    return;
  gFileSystem->WaitForHashing();
  gFileSystem.reset();
}

FileSystem* FileSystem::Instance()
{
  return gFileSystem.get();
}

std::string FileSystem::Base()
{
  return gFileSystem ? gFileSystem->mBase : ProgramFolder();
}

void FileSystem::HashThread()
{
  LowerThisThreadsPriority();
  HashSharedFiles();
}

void FileSystem::HashSharedFiles()
{
  std::string root;
  ResolveContentPath(mBase, kFolderNames[eSharedFolder], root);
  root += "/";
  std::vector<SharedFile> listed;
  std::error_code error;
  // A missing shared folder leaves the list empty without the warning ListFiles would log, and
  // hashing still counts as done.
  if (fs::is_directory(root, error))
    ListFiles(root, "", "*", listed, true);
  for (SharedFile& file : listed)
  {
    // Unreadable files are left out, so they are neither offered to clients nor matched to a link.
    // The name is lowered only after hashing because the path on disk needs its real letter case.
    if (!GenerateHashOfFile(root + ToForwardSlashes(file.mName), file.mHash))
      continue;
    file.mName = ToLower(file.mName);
    mFiles.push_back(std::move(file));
  }
  // Must stay the last step. The release store pairs with the acquire load in the readers, so
  // whoever sees true also sees the complete mFiles.
  mHashingDone.store(true, std::memory_order_release);
}

void FileSystem::WaitForHashing() const
{
  while (mHashingStarted && !mHashingDone.load(std::memory_order_acquire))
    SleepOneMillisecond();
}

bool FileSystem::IsHashingDone()
{
  FileSystem* instance = Instance();
  return instance && instance->mHashingDone.load(std::memory_order_acquire);
}

std::vector<SharedFile> FileSystem::SharedFiles()
{
  FileSystem* instance = Instance();
  if (!instance)
    return {};
  instance->WaitForHashing();
  return instance->mFiles;
}

void FileSystem::ListFiles(const std::string& base, const std::string& folder, const std::string& pattern,
                           std::vector<SharedFile>& files, bool recurse)
{
  // Collected first because a directory iterator promises no order; sorting makes the list, and
  // with it the first match for a digest, repeatable.
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  for (fs::directory_iterator it(base + ToForwardSlashes(folder), error), end; !error && it != end;
       it.increment(error))
    entries.push_back(*it);
  if (error)
  {
    LOG_WARNING("Could not list " + base + folder + ": " + error.message());
    return;
  }
  std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    return a.path().filename().string() < b.path().filename().string();
  });
  for (const fs::directory_entry& entry : entries)
  {
    std::string name = entry.path().filename().string();
    // A linked folder could lead back into itself; only real folders are walked.
    if (entry.is_directory(error))
    {
      if (recurse && !entry.is_symlink(error))
        ListFiles(base, folder + name + "\\", pattern, files, recurse);
      continue;
    }
    if (!entry.is_regular_file(error) || fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0)
      continue;
    SharedFile file;
    file.mName = folder + name;
    file.mTime = entry.last_write_time(error).time_since_epoch().count();
    files.push_back(std::move(file));
  }
}

bool FileSystem::GenerateHashOfFile(const std::string& path, std::string& hash)
{
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file)
  {
    LOG_ERROR("Could not open for hashing: " + path);
    return false;
  }
  std::string reason;
  // Botan reports failure by throwing; catching it here lets the file be closed in one place.
  try
  {
    Botan::Pipe pipe = MakeDigestPipe();
    pipe.start_msg();
    std::vector<uint8_t> buffer(kHashReadSize);
    size_t read;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
      pipe.write(buffer.data(), read);
    // fread returns 0 at the end and on failure alike, so ferror has to tell them apart. After a
    // read error hash holds the digest of the part read, so it counts only when the result is
    // true.
    if (std::ferror(file))
      reason = "read error";
    pipe.end_msg();
    hash = pipe.read_all_as_string();
  }
  catch (const std::exception& e)
  {
    reason = e.what();
  }
  std::fclose(file);
  if (reason.empty())
    return true;
  LOG_ERROR("Could not open for hashing: " + path + " (" + reason + ")");
  return false;
}

std::string FileSystem::GenerateHashOfBytes(std::string_view bytes)
{
  Botan::Pipe pipe = MakeDigestPipe();
  pipe.process_msg(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return pipe.read_all_as_string();
}

bool FileSystem::IsDigestText(std::string_view text)
{
  // SHA-1 gives 20 bytes, two digits each. With letters and digits alone, the text can hold no
  // separator or dot that would lead out of the cache folder.
  return text.size() == 40 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
         });
}

// All entries are read before the first is applied, so a list that breaks off halfway leaves none
// of its links in place; the previous list is dropped as well.
int FileSystem::ReadLinks(PacketData& packet)
{
  // Each entry takes at least its two string terminators.
  uint32_t count = packet.GetCount(2);
  std::vector<std::pair<std::string, std::string>> links;
  links.reserve(count);
  for (uint32_t i = 0; i < count && !packet.IsBad(); ++i)
  {
    std::string hash = packet.GetString();
    std::string name = packet.GetString();
    links.emplace_back(std::move(hash), std::move(name));
  }
  if (packet.IsBad())
  {
    LOG_ERROR("Malformed link list from the server");
    SetLinks({});
    return -1;
  }
  SetLinks(links);
  return 0;
}

// The order, count and then digest before name, has to match ReadLinks.
void FileSystem::WriteLinks(PacketData& packet)
{
  std::vector<SharedFile> files = SharedFiles();
  packet.AddUInt(static_cast<uint32_t>(files.size()));
  for (const SharedFile& file : files)
  {
    packet.AddString(file.mHash);
    packet.AddString(file.mName);
  }
}

void FileSystem::SetLinks(const std::vector<std::pair<std::string, std::string>>& links)
{
  FileSystem* instance = Instance();
  if (!instance)
    return;
  instance->mLinks.clear();
  instance->mLinks.reserve(links.size());
  for (const auto& [hash, name] : links)
  {
    // The digest becomes a file name in the cache folder.
    if (!IsDigestText(hash))
    {
      LOG_ERROR("Refused link with a bad digest: " + name);
      continue;
    }
    FileLink link{hash, name, ""};
    // Matching goes by content, not by name: a local "old.dds" with the digest of the server's
    // "sky.dds" gives the path "data\shared\old.dds". Without a match the cache path is set
    // whether or not the file is there yet; FindMissingLinks finds that out.
    std::string local = FindLocalFileByHash(link.mHash);
    if (!local.empty())
      link.mPath = std::string(kFolderNames[eSharedFolder]) + "\\" + local;
    else
      link.mPath = std::string(kFolderNames[eCacheFolder]) + "\\" + link.mHash + kCacheExtension;
    instance->mLinks.push_back(std::move(link));
  }
}

std::string FileSystem::FindLocalFileByHash(const std::string& hash)
{
  FileSystem* instance = Instance();
  if (!instance)
    return "";
  instance->WaitForHashing();
  for (const SharedFile& file : instance->mFiles)
    if (file.mHash == hash)
      return file.mName;
  return "";
}

void FileSystem::FindMissingLinks(std::vector<std::string>& hashes)
{
  FileSystem* instance = Instance();
  if (!instance)
    return;
  for (const FileLink& link : instance->mLinks)
  {
    std::string path;
    if (ResolveBelow(Base(), link.mPath, path) && CanOpen(path))
      continue;
    LOG_DETAIL("Requesting file: " + link.mName);
    // Two names with the same digest share one cache file and need one request.
    if (std::find(hashes.begin(), hashes.end(), link.mHash) == hashes.end())
      hashes.push_back(link.mHash);
  }
}

bool FileSystem::ResolveContentName(const std::string& name, std::string& path)
{
  // The order of the tests decides: a server ignores links, a program with none uses the startup
  // folder, and only then does the link list rule.
  FileSystem* instance = Instance();
  if (instance && instance->mRole == eServer)
    return ResolveInFolder(eSharedFolder, name, path);
  if (!instance || instance->mLinks.empty())
    return ResolveInFolder(eStartupFolder, name, path);
  // Links name files the server's way: lower case, "\" between folders.
  std::string lower = ToBackslashes(ToLower(name));
  for (const FileLink& link : instance->mLinks)
    if (link.mName == lower)
      return ResolveBelow(Base(), link.mPath, path);
  // No fallback to the startup folder: the server decides what content exists. A climbing
  // name is still emptied so that no loader opens a file outside the program's folders.
  std::string ignored;
  if (ResolveContentPath(Base(), name, ignored) == eContentRefused)
    path.clear();
  else
    path = name;
  return false;
}

bool FileSystem::ResolveInFolder(Folder folder, const std::string& name, std::string& path)
{
  return ResolveBelow(FolderPath(folder), name, path);
}

bool FileSystem::ResolveBelow(const std::string& folder, const std::string& name, std::string& path)
{
  // True means that the name stays below folder, not that the file exists; callers that need the
  // file add CanOpen.
  if (ResolveContentPath(folder, name, path) != eContentRefused)
    return true;
  path.clear();
  return false;
}

bool FileSystem::ResolvePath(std::string& name)
{
  std::string path;
  bool resolved = ResolveContentName(name, path);
  name = path;
  return resolved;
}

bool FileSystem::FileExists(const std::string& name)
{
  std::string path;
  return ResolveContentName(name, path) && CanOpen(path);
}

void FileSystem::FindFiles(const std::string& folder, const std::string& extension, std::vector<std::string>& names)
{
  FileSystem* instance = Instance();
  if (!instance)
    return;
  std::vector<std::string> candidates;
  if (instance->mRole == eServer)
  {
    instance->WaitForHashing();
    for (const SharedFile& file : instance->mFiles)
      candidates.push_back(file.mName);
  }
  else
  {
    for (const FileLink& link : instance->mLinks)
      candidates.push_back(link.mName);
  }
  std::string wanted = ToLower(extension);
  bool filter = !wanted.empty() && wanted != "*";
  for (const std::string& name : candidates)
  {
    if (!folder.empty() && name.compare(0, folder.size(), folder) != 0)
      continue;
    size_t slash = name.rfind('\\');
    // A later separator means a subfolder. For the folder "textures\" (9 characters),
    // "textures\sky.dds" has its last one at 8 and stays, while "textures\sky\a.dds" has it at 12
    // and is skipped.
    if (slash != std::string::npos && slash > folder.size())
      continue;
    if (filter)
    {
      size_t dot = name.rfind('.');
      if (dot == std::string::npos || ToLower(name.substr(dot + 1)) != wanted)
        continue;
    }
    names.push_back(name);
  }
}

std::string FileSystem::FolderPath(Folder folder)
{
  std::string path;
  // kFolderNames is indexed by the enum, so both must keep the same order.
  ResolveContentPath(Base(), kFolderNames[folder], path);
  return path + "/";
}

bool FileSystem::CanOpen(const std::string& path)
{
  // The leading :: picks the free function; without it the member FileExists would be called,
  // which calls CanOpen again without end.
  return ::FileExists(path);
}
