/*
 * Joins two views of /proc: the UDP socket table gives the inodes bound to the port, and the links
 * in the process's descriptor folder name the inodes it has open. One common inode is enough for a
 * yes. Both are read afresh on each call and nothing is kept, so the answer describes that moment
 * only.
 */
#include "Platform/ProcessLink/LocalPortOwner.h"

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Local addresses of /proc/net/udp as the kernel prints them (hex, host byte order on x86).
constexpr const char* kLoopbackHex = "0100007F";
constexpr const char* kAnyHex = "00000000";

// Inodes of the IPv4 UDP sockets bound to the port on loopback or on every address.
std::vector<std::string> SocketInodes(uint16_t port)
{
  std::vector<std::string> inodes;
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line); // the heading
  char wanted[8];
  // The table prints ports as four upper-case hex digits, so port 7777 is looked up as "1E61".
  std::snprintf(wanted, sizeof(wanted), "%04X", static_cast<unsigned>(port));
  while (std::getline(table, line))
  {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
      continue;
    size_t colon = local.find(':');
    if (colon == std::string::npos || local.substr(colon + 1) != wanted)
      continue;
    std::string host = local.substr(0, colon);
    // A socket with inode 0 has no descriptor pointing at it, so it could not be matched to a
    // process.
    if ((host == kLoopbackHex || host == kAnyHex) && inode != "0")
      inodes.push_back(inode);
  }
  return inodes;
}
} // namespace

bool IsUdpPortOwnedBy(uint16_t port, int pid)
{
  if (pid <= 0)
    return false;
  std::vector<std::string> inodes = SocketInodes(port);
  if (inodes.empty())
    return false;
  std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* descriptors = ::opendir(folder.c_str());
  if (descriptors == nullptr)
    return false;
  bool owned = false;
  while (dirent* entry = ::readdir(descriptors))
  {
    char target[128];
    std::string path = folder + "/" + entry->d_name;
    // The call writes no terminating null, so the string is built from the returned length.
    // Entries that are no links, such as "." and "..", fail here and are skipped.
    ssize_t length = ::readlink(path.c_str(), target, sizeof(target) - 1);
    if (length <= 0)
      continue;
    std::string link(target, static_cast<size_t>(length));
    for (const std::string& inode : inodes)
      owned = owned || link == "socket:[" + inode + "]";
    if (owned)
      break;
  }
  ::closedir(descriptors);
  return owned;
}
