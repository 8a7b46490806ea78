// The announce service: loads its settings, opens the account file and its key pair (both
// made on first start), writes its public key where servers and clients can copy it from,
// and serves until SIGINT or SIGTERM. "--help" ("-h") only prints; any other argument is an
// error, so a mistyped option never starts a service.

#include "AnnounceService/Core/AccountStore.h"
#include "AnnounceService/Core/AnnounceServer.h"
#include "AnnounceService/Core/PostgresAccountDatabase.h"
#include "AnnounceService/Core/PostgresLoginFailures.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/ProgramFolder.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace
{
// The file names and the default folder in this text repeat values used in Run and OpenDatabase;
// change them together.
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
  AnnounceService.cfg            settings: "Port", "Binding Address", "Data Folder", "Message",
                                 "Account Database", "Account Database Password File"
  AnnounceService.log            the log
  data/announce/accounts.db      the accounts (made on the first start) unless "Account Database"
                                 names a PostgreSQL database (a libpq connection string) that
                                 instances of the service share, with their server list and
                                 their count of wrong passwords; its password comes from
                                 PGPASSWORD or the "Account Database Password File", which must be
                                 readable by its owner only
  data/announce/announce.key     the service's key pair, readable by its owner only (made on the
                                 first start)
  data/announce/announce.pub     the public key servers and clients need ("Announce Server Key")
)";

std::atomic<bool> gStop = false;

// Little is allowed inside a signal handler, so it just sets the flag; the loop in Run sees it on
// its next turn and shuts down in the normal way.
void OnStopSignal(int)
{
  gStop = true;
}

// Two digits per byte, high half first: 175 gives 175 >> 4 = 10, "A", and 175 & 15 = 15, "F".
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

// The password in the file, when the file is readable by its owner only; -1 with an error logged.
int ReadPasswordFile(const std::string& path, std::string& password)
{
  struct stat status{};
  if (::stat(path.c_str(), &status) != 0)
  {
    LOG_ERROR("Could not read the account database password file " + path);
    return -1;
  }
  // Any permission bit for group or others is enough to refuse: 0640 fails, 0600 passes.
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
  {
    LOG_ERROR("The account database password file " + path + " must be readable by its owner only");
    return -1;
  }
  std::ifstream file(path, std::ios::binary);
  password.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  // Editors tend to end a file with a line break, which is not part of the password. Other
  // trailing characters, blanks included, are kept.
  while (!password.empty() && (password.back() == '\n' || password.back() == '\r'))
    password.pop_back();
  return 0;
}

// The SQLite file in the data folder, a server list and login throttle of this instance's own;
// or the shared database the settings name for all three. -1 with an error logged.
int OpenDatabase(const SettingsFile& settings, const std::string& folder, const std::string& data,
                 AccountStore& accounts, AnnounceServer& service)
{
  std::string connection;
  if (!settings.GetStringEx("Account Database", connection) || connection.empty())
    return accounts.Open(data + "accounts.db");
  std::string passwordFile;
  std::string password;
  // A relative path is taken from the program folder; an absolute one replaces the folder when the
  // two are joined.
  if (settings.GetStringEx("Account Database Password File", passwordFile) && !passwordFile.empty() &&
      ReadPasswordFile(std::filesystem::path(folder) / passwordFile, password) < 0)
    return -1;
  if (accounts.Open(PostgresAccountDatabase::Open(connection, password)) < 0)
    return -1;
  std::unique_ptr<PostgresServerList> servers = PostgresServerList::Open(connection, password);
  std::unique_ptr<PostgresLoginFailures> failures = PostgresLoginFailures::Open(connection, password);
  // Both must be open before either is handed over, so the service does not run with one part
  // shared and the other its own.
  if (!servers || !failures)
    return -1;
  service.ShareServerList(std::move(servers));
  service.ShareLoginFailures(std::move(failures));
  return 0;
}

int Run()
{
  std::string folder = ProgramFolder();
  SettingsFile settings;
  settings.LoadSettings(folder + "AnnounceService.cfg");
  // The values set before the reads from here on are the defaults for settings the file does not
  // give.
  int port = 27900;
  settings.GetIntEx("Port", port);
  std::string bindAddress;
  settings.GetStringEx("Binding Address", bindAddress);
  std::string dataFolder = "data/announce";
  settings.GetStringEx("Data Folder", dataFolder);
  std::string message;
  settings.GetStringEx("Message", message);
  // Checked before the cast to uint16_t below, which would quietly turn 70000 into 4464.
  if (port < 0 || port > 65535)
  {
    LOG_ERROR("Announce service port out of range: " + std::to_string(port));
    return 1;
  }

  std::string data = folder + dataFolder + "/";
  std::error_code error;
  // These overloads report through the error code instead of throwing. If the folder could not be
  // made, loading or creating the key in it fails next and ends the start.
  std::filesystem::create_directories(data, error);
  // Set on each start, so a folder that already existed is closed to other users too.
  std::filesystem::permissions(data, std::filesystem::perms::owner_all, error);
  PeerKeyPair keys;
  if (keys.LoadOrCreate(data + "announce.key") < 0)
    return 1;
  std::string publicKey = Hex(keys.GetPublicKey());
  // Written anew on each start, so the file follows the key pair in use.
  WriteFileAtomically(data + "announce.pub", publicKey + "\n");
  // Declared before the service that is given a reference to it, and so destroyed after it.
  AccountStore accounts;
  AnnounceServer service(accounts);
  // Done before Start, so accounts, server list and throttle are in place when the first peer
  // connects.
  if (OpenDatabase(settings, folder, data, accounts, service) < 0)
    return 1;
  service.mMessage = message;
  if (service.Start(SocketDescriptor{uint16_t(port), bindAddress}, keys) < 0)
    return 1;
  // Port 0 takes any free port; the one taken is what servers and clients need.
  port = service.GetNetwork().GetPeer()->GetBoundPort();
  LOG_INFO("Announce service listening on port " + std::to_string(port));
  std::printf("Announce service on port %d, public key (Announce Server Key):\n%s\n", port, publicKey.c_str());
  // Output to a pipe or file is buffered, and the key would otherwise stay unseen while the loop
  // runs.
  std::fflush(stdout);
  while (!gStop)
  {
    service.Calc();
    // The pause keeps an idle service from using a whole processor core, at the cost of up to
    // about 10 ms before new work is noticed.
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
    // The first argument alone decides. Help that was asked for goes to stdout with exit code 0;
    // after an unknown argument the same text goes to stderr with 2, so scripts can tell them
    // apart from a failed start, which gives 1.
    std::string argument = argv[1];
    bool help = argument == "--help" || argument == "-h";
    if (!help)
      std::fprintf(stderr, "Unknown argument: %s\n", argument.c_str());
    std::fputs(kUsage, help ? stdout : stderr);
    return help ? 0 : 2;
  }
  // Installed before Run, so a signal during a slow start is remembered and the loop ends before
  // its first turn.
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  ErrorLog::Open(ProgramFolder() + "AnnounceService.log");
  int result = Run();
  // By now Run's objects are destroyed, so whatever they logged on the way out still reached the
  // file.
  ErrorLog::Close();
  return result;
}
