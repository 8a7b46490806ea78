// The real AnnounceService program in a fresh program folder: it makes its key pair and account
// file owner-only, prints its port and public key, logs a client in, and keeps both across a
// restart.
#include "Shared/Announce/AnnounceProtocol.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Network.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/UdpLoopback.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

extern char** environ;

namespace
{
namespace fs = std::filesystem;
const std::string kHash(64, 'C');

// The program with its standard output on a pipe; killed if still running at the end.
class ServiceProcess
{
public:
  explicit ServiceProcess(const fs::path& home)
  {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
      if (std::strncmp(*entry, "VOSTREL_HOME=", 13) != 0)
        environment.emplace_back(*entry);
    environment.push_back("VOSTREL_HOME=" + home.string());
    std::vector<char*> envp;
    for (std::string& entry : environment)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string binary = std::string(VOSTREL_BINARY_DIR) + "/bin/AnnounceService";
    char* argv[] = {binary.data(), nullptr};
    if (::posix_spawn(&mPid, argv[0], &actions, nullptr, argv, envp.data()) != 0)
      mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    mOutput = output[0];
    ::fcntl(mOutput, F_SETFL, O_NONBLOCK);
  }
  ~ServiceProcess()
  {
    if (mPid > 0)
    {
      ::kill(mPid, SIGKILL);
      ::waitpid(mPid, nullptr, 0);
    }
    ::close(mOutput);
  }

  // The port and key the program prints once it listens; nothing after 10 s.
  bool WaitForListening(uint16_t& port, PeerPublicKey& key)
  {
    std::regex printed("on port ([0-9]+), public key \\(Announce Server Key\\):\n([0-9A-F]{128})\n");
    std::smatch match;
    bool found = PumpUntil([&] { Drain(); }, [&] { return std::regex_search(mText, match, printed); }, 10000);
    if (!found)
      return false;
    port = uint16_t(std::stoi(match[1]));
    std::string hex = match[2];
    for (size_t i = 0; i < key.size(); ++i)
      key[i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    mKeyText = hex;
    return true;
  }
  // Stops it with SIGTERM; its exit code, or -1 when it did not end within 10 s.
  int Stop()
  {
    ::kill(mPid, SIGTERM);
    int status = 0;
    bool ended = false;
    PumpUntil([] {}, [&] { return ended = ended || ::waitpid(mPid, &status, WNOHANG) == mPid; }, 10000);
    if (!ended)
      return -1;
    mPid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Started() const { return mPid > 0; }
  const std::string& KeyText() const { return mKeyText; }

private:
  void Drain()
  {
    char bytes[4096];
    ssize_t got;
    while ((got = ::read(mOutput, bytes, sizeof(bytes))) > 0)
      mText.append(bytes, size_t(got));
  }

  pid_t mPid = -1;
  int mOutput = -1;
  std::string mText;
  std::string mKeyText;
};

// A game client of the service: one greeting, then the login answer.
struct Player
{
  Network mNetwork{"player"};
  NetConnection* mConnection = nullptr;
  std::optional<std::pair<int32_t, int32_t>> mAnswer; // answer, account id

  explicit Player(int host) { EXPECT_EQ(mNetwork.Init(SocketDescriptor{0, "127.0.0." + std::to_string(host)}), 0); }
  // The login answer and the account id, or nothing within the time.
  std::optional<std::pair<int32_t, int32_t>> LogIn(uint16_t port, const PeerPublicKey& key, const std::string& name,
                                                   bool create)
  {
    mNetwork.ConnectTo("127.0.0.1", port, Callback<void(NetConnection*)>::Bind<&Player::Adopt>(this), {}, &key);
    if (!PumpUntil([&] { mNetwork.Calc(); }, [&] { return mConnection != nullptr; }, 10000))
      return std::nullopt;
    PacketData login;
    AnnounceProtocol::WriteClientLogin(login, {create, name, kHash});
    login.Send(mConnection);
    PumpUntil([&] { mNetwork.Calc(); }, [&] { return mAnswer.has_value(); }, 10000);
    return mAnswer;
  }
  void Adopt(NetConnection* connection)
  {
    mConnection = connection;
    connection->mReceive = Callback<int(PacketData&)>::Bind<&Player::Receive>(this);
  }
  int Receive(PacketData& message)
  {
    if (message.GetInt() == AnnounceProtocol::eLoginAnswer)
    {
      int32_t answer = message.GetInt();
      mAnswer = std::make_pair(answer, answer == AnnounceProtocol::eLoginAccepted ? message.GetInt() : 0);
    }
    return 0;
  }
};

bool OwnerOnly(const fs::path& path)
{
  using fs::perms;
  return (fs::status(path).permissions() & (perms::group_all | perms::others_all)) == perms::none;
}
} // namespace

TEST(AnnounceServiceProgramTest, FreshFolderGetsPrivateKeysAndKeepsAccountsAcrossARestart)
{
  TempFolder home;
  LogCapture log;
  home.Write("AnnounceService.cfg", "Port=0\nBinding Address=127.0.0.1\nData Folder=data/announce\n");
  fs::path data = home.Path() / "data/announce";
  int32_t accountId = 0;
  std::string firstKey;
  {
    ServiceProcess service(home.Path());
    ASSERT_TRUE(service.Started());
    uint16_t port = 0;
    PeerPublicKey key{};
    ASSERT_TRUE(service.WaitForListening(port, key));
    firstKey = service.KeyText();
    EXPECT_TRUE(OwnerOnly(data)) << "data folder";
    EXPECT_TRUE(OwnerOnly(data / "announce.key")) << "key file";
    EXPECT_TRUE(OwnerOnly(data / "accounts.db")) << "account file";
    EXPECT_EQ(home.Read("data/announce/announce.pub"), firstKey + "\n");

    Player player(2);
    auto answer = player.LogIn(port, key, "Settler", true);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->first, AnnounceProtocol::eLoginAccepted);
    accountId = answer->second;
    EXPECT_EQ(service.Stop(), 0);
  }
  EXPECT_NE(home.Read("AnnounceService.log").find("Account created: Settler"), std::string::npos);
  EXPECT_NE(home.Read("AnnounceService.log").find("Announce service stopped"), std::string::npos);

  ServiceProcess again(home.Path());
  uint16_t port = 0;
  PeerPublicKey key{};
  ASSERT_TRUE(again.WaitForListening(port, key));
  EXPECT_EQ(again.KeyText(), firstKey) << "the key pair is kept";
  Player player(3);
  auto answer = player.LogIn(port, key, "settler", false);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->first, AnnounceProtocol::eLoginAccepted);
  EXPECT_EQ(answer->second, accountId);
  Player other(4);
  EXPECT_EQ(other.LogIn(port, key, "Settler", true)->first, AnnounceProtocol::eInvalidUsername) << "name still taken";
  EXPECT_EQ(again.Stop(), 0);
}
