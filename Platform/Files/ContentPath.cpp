#include "Platform/Files/ContentPath.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The entries of one folder by lower-cased name. When two entries differ only in case, the
// smaller spelling stands for both, so every run picks the same one.
struct Listing
{
  fs::file_time_type changed;
  fs::file_time_type listed;
  std::unordered_map<std::string, std::string> names;
};

std::mutex gLock;
std::unordered_map<std::string, Listing> gListings; // by folder path

// A folder changed within a second of being listed may have changed again within the same
// time-stamp tick, so its listing is not trusted for a miss.
constexpr std::chrono::seconds kSettleTime{1};

bool Exists(const std::string& path)
{
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0;
}

Listing ListFolder(const std::string& folder)
{
  Listing listing;
  std::error_code error;
  listing.listed = fs::file_time_type::clock::now();
  listing.changed = fs::last_write_time(folder, error);
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
  {
    std::string name = it->path().filename().string();
    auto [slot, added] = listing.names.emplace(ToLower(name), name);
    if (!added && name < slot->second)
      slot->second = name;
  }
  return listing;
}

bool Current(const Listing& listing, const std::string& folder)
{
  std::error_code error;
  fs::file_time_type changed = fs::last_write_time(folder, error);
  return !error && changed == listing.changed && listing.listed - listing.changed > kSettleTime;
}

bool Lookup(const Listing& listing, const std::string& folder, const std::string& key, std::string& real)
{
  auto entry = listing.names.find(key);
  if (entry == listing.names.end() || !Exists(folder + "/" + entry->second))
    return false;
  real = entry->second;
  return true;
}

// The real name of the entry of folder that matches part, or false when there is none.
bool FindEntry(const std::string& folder, const std::string& part, std::string& real)
{
  if (Exists(folder + "/" + part))
  {
    real = part;
    return true;
  }
  std::string key = ToLower(part);
  std::lock_guard<std::mutex> lock(gLock);
  auto cached = gListings.find(folder);
  if (cached != gListings.end())
  {
    if (Lookup(cached->second, folder, key, real))
      return true;
    if (Current(cached->second, folder))
      return false;
  }
  cached = gListings.insert_or_assign(folder, ListFolder(folder)).first;
  return Lookup(cached->second, folder, key, real);
}

// The parts of name with "." and empty parts dropped and ".." applied; false when the name is
// absolute or climbs above its folder.
bool SplitName(std::string_view name, std::vector<std::string>& parts)
{
  if (name.find('\0') != std::string_view::npos)
    return false;
  if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
    return false;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
    return false;
  size_t start = 0;
  while (start <= name.size())
  {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos)
      end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == "..")
    {
      if (parts.empty())
        return false;
      parts.pop_back();
    }
    else if (!part.empty() && part != ".")
      parts.emplace_back(part);
    start = end + 1;
  }
  return true;
}
} // namespace

ContentPathResult ResolveContentPath(const std::string& folder, std::string_view name, std::string& path)
{
  std::vector<std::string> parts;
  if (!SplitName(name, parts))
  {
    LOG_ERROR("Refused content name outside its folder: " + std::string(name));
    return eContentRefused;
  }
  std::string resolved = folder.empty() ? "." : folder;
  if (resolved.size() > 1 && resolved.back() == '/')
    resolved.pop_back();
  bool found = Exists(resolved);
  for (const std::string& part : parts)
  {
    std::string real;
    found = found && FindEntry(resolved, part, real);
    if (resolved.back() != '/')
      resolved += '/';
    resolved += found ? real : part;
  }
  path = resolved;
  return found ? eContentFound : eContentNew;
}
