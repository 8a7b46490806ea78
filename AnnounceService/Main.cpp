// The announce service: loads its settings, opens the account file and its key pair (both
// made on first start), writes its public key where servers and clients can copy it from,
// and serves until SIGINT or SIGTERM. "--help" ("-h") only prints; any other argument is an
// error, so a mistyped option never starts a service.

#include "AnnounceService/Core/AccountStore.h"
#include "AnnounceService/Core/AnnounceServer.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/ProgramFolder.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace
{
constexpr const char* kUsage =
    R"(Usage: AnnounceService
The Vostrel announce service: game servers register with it and are listed, players log in and
create their accounts there, and it opens routes through NATs between them. It runs in the
foreground until SIGINT (Ctrl-C) or SIGTERM.

Options:
  -h, --help      print this text and end

Environment:
  VOSTREL_HOME    the program folder (default: the folder of this program); every file below is
                  relative to it

Files:
  AnnounceService.cfg            settings: "Port", "Binding Address", "Data Folder", "Message"
  AnnounceService.log            the log
  data/announce/accounts.db      the accounts (made on the first start)
  data/announce/announce.key     the service's key pair, readable by its owner only (made on the
                                 first start)
  data/announce/announce.pub     the public key servers and clients need ("Announce Server Key")
)";

std::atomic<bool> gStop = false;

void OnStopSignal(int)
{
  gStop = true;
}

std::string Hex(const PeerPublicKey& key)
{
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t byte : key)
  {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 15]);
  }
  return text;
}

int Run()
{
  std::string folder = ProgramFolder();
  SettingsFile settings;
  settings.LoadSettings(folder + "AnnounceService.cfg");
  int port = 27900;
  settings.GetIntEx("Port", port);
  std::string bindAddress;
  settings.GetStringEx("Binding Address", bindAddress);
  std::string dataFolder = "data/announce";
  settings.GetStringEx("Data Folder", dataFolder);
  std::string message;
  settings.GetStringEx("Message", message);
  if (port < 0 || port > 65535)
  {
    LOG_ERROR("Announce service port out of range: " + std::to_string(port));
    return 1;
  }

  std::string data = folder + dataFolder + "/";
  std::error_code error;
  std::filesystem::create_directories(data, error);
  std::filesystem::permissions(data, std::filesystem::perms::owner_all, error);
  PeerKeyPair keys;
  if (keys.LoadOrCreate(data + "announce.key") < 0)
    return 1;
  std::string publicKey = Hex(keys.GetPublicKey());
  WriteFileAtomically(data + "announce.pub", publicKey + "\n");
  AccountStore accounts;
  if (accounts.Open(data + "accounts.db") < 0)
    return 1;

  AnnounceServer service(accounts);
  service.mMessage = message;
  if (service.Start(SocketDescriptor{uint16_t(port), bindAddress}, keys) < 0)
    return 1;
  // Port 0 takes any free port; the one taken is what servers and clients need.
  port = service.GetNetwork().GetPeer()->GetBoundPort();
  LOG_INFO("Announce service listening on port " + std::to_string(port));
  std::printf("Announce service on port %d, public key (Announce Server Key):\n%s\n", port, publicKey.c_str());
  std::fflush(stdout);
  while (!gStop)
  {
    service.Calc();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  LOG_INFO("Announce service stopped");
  return 0;
}
} // namespace

int main(int argc, char** argv)
{
  if (argc > 1)
  {
    std::string argument = argv[1];
    bool help = argument == "--help" || argument == "-h";
    if (!help)
      std::fprintf(stderr, "Unknown argument: %s\n", argument.c_str());
    std::fputs(kUsage, help ? stdout : stderr);
    return help ? 0 : 2;
  }
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  ErrorLog::Open(ProgramFolder() + "AnnounceService.log");
  int result = Run();
  ErrorLog::Close();
  return result;
}
