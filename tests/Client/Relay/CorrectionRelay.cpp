// A hostile single-player server for the client's program tests. The test puts this program in
// the client's folder in the place of "Server": it starts the real server (its first argument, the
// rest passed on) as its own child, so that the server admits the single-player login from this
// program's socket, and relays every message between the client and the server. Once the client
// has sent kSettle position messages, it sends the client position corrections that no server
// should send: one far outside the world and one that is not a number. Then it reports in
// "relay.txt" of the program folder (VOSTREL_HOME) how many position messages the client sends
// afterwards.
//
// Environment: RELAY_LISTEN, the port the client connects to ("Single Player Port"); RELAY_SERVER,
// the real server's port ("Port" of its settings). SIGINT and SIGTERM are passed to the server;
// the relay closes the server's link when the client's ends, and ends with the server's exit code.
#include "Shared/Network/Network.h"
#include "Shared/Protocol/UserMessages.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <limits>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
constexpr int kSettle = 40;
constexpr int kReportEvery = 20;
constexpr uint8_t kClientPosition = 1;

volatile sig_atomic_t gSignal = 0;

// One line of the relay's report.
void Report(const std::string& line)
{
  const char* home = std::getenv("VOSTREL_HOME");
  std::ofstream out(std::string(home != nullptr ? home : ".") + "/relay.txt", std::ios::app);
  out << line << "\n";
}

void OnSignal(int signal)
{
  gSignal = signal;
}

class Relay
{
public:
  int Start(uint16_t listen, uint16_t serverPort)
  {
    mServerPort = serverPort;
    if (mClientSide.Init(SocketDescriptor{listen, "127.0.0.1"}) < 0 ||
        mServerSide.Init(SocketDescriptor{0, "127.0.0.1"}) < 0)
      return -1;
    mClientSide.mListener = Callback<void(NetConnection*)>::Bind<&Relay::Accept>(this);
    return 0;
  }
  void Calc()
  {
    mClientSide.Calc();
    mServerSide.Calc();
  }

private:
  void Accept(NetConnection* client)
  {
    mClient = client;
    client->mReceive = Callback<int(PacketData&)>::Bind<&Relay::FromClient>(this);
    client->mDisconnect = Callback<void(int)>::Bind<&Relay::ClientGone>(this);
    mServerSide.ConnectTo("127.0.0.1", mServerPort, Callback<void(NetConnection*)>::Bind<&Relay::Connected>(this),
                          Callback<void()>::Bind<&Relay::ConnectFailed>(this));
  }
  void Connected(NetConnection* server)
  {
    mServer = server;
    server->mReceive = Callback<int(PacketData&)>::Bind<&Relay::FromServer>(this);
    server->mDisconnect = Callback<void(int)>::Bind<&Relay::ServerGone>(this);
    for (PacketData& message : mWaiting)
      message.Send(mServer);
    mWaiting.clear();
  }
  void ConnectFailed() { Report("relay: could not reach the server"); }
  // The client's end is the server's, as when a client quits its single-player game: the
  // server saves and ends, and so does the relay.
  void ClientGone(int)
  {
    mClient = nullptr;
    if (mServer != nullptr)
      mServerSide.CloseConnection(mServer, true);
    mServer = nullptr;
  }
  void ServerGone(int) { mServer = nullptr; }

  int FromClient(PacketData& message)
  {
    if (!message.mData.empty() && message.mData[0] == kClientPosition)
      CountPosition();
    PacketData copy(message.mData.data(), uint32_t(message.mData.size()));
    if (mServer != nullptr)
      copy.Send(mServer);
    else
      mWaiting.push_back(std::move(copy));
    return 0;
  }
  int FromServer(PacketData& message)
  {
    if (mClient != nullptr)
    {
      PacketData copy(message.mData.data(), uint32_t(message.mData.size()));
      copy.Send(mClient);
    }
    return 0;
  }

  void CountPosition()
  {
    ++mPositions;
    if (mPositions == kSettle)
      SendCorrections();
    else if (mPositions > kSettle && (mPositions - kSettle) % kReportEvery == 0)
      Report("relay: " + std::to_string(mPositions - kSettle) + " position messages since the corrections");
  }
  void SendCorrections()
  {
    UserMessages::Motion far;
    far.mPosition = Fpt3(-1e10f, 0.0f, 1e10f);
    UserMessages::Motion nan;
    nan.mPosition = Fpt3(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f);
    for (const UserMessages::Motion& motion : {far, nan})
      UserMessages::PositionCorrection(motion).Send(mClient);
    Report("relay: sent the corrections");
  }

  Network mClientSide{"Relay to client"};
  Network mServerSide{"Relay to server"};
  uint16_t mServerPort = 0;
  NetConnection* mClient = nullptr;
  NetConnection* mServer = nullptr;
  std::vector<PacketData> mWaiting;
  int mPositions = 0;
};
} // namespace

int main(int argc, char** argv)
{
  const char* listen = std::getenv("RELAY_LISTEN");
  const char* serverPort = std::getenv("RELAY_SERVER");
  if (argc < 2 || listen == nullptr || serverPort == nullptr)
  {
    std::fprintf(stderr, "usage: RELAY_LISTEN=port RELAY_SERVER=port CorrectionRelay <server> [arguments]\n");
    return 64;
  }
  std::vector<char*> arguments(argv + 1, argv + argc);
  arguments.push_back(nullptr);
  pid_t server = 0;
  if (::posix_spawn(&server, argv[1], nullptr, nullptr, arguments.data(), environ) != 0)
  {
    std::fprintf(stderr, "relay: could not start %s\n", argv[1]);
    return 65;
  }
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  Relay relay;
  const bool relaying = relay.Start(uint16_t(std::atoi(listen)), uint16_t(std::atoi(serverPort))) == 0;
  for (;;)
  {
    if (gSignal != 0)
    {
      ::kill(server, gSignal);
      gSignal = 0;
    }
    int status = 0;
    if (::waitpid(server, &status, WNOHANG) == server)
    {
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      Report("relay: the server ended with " + std::to_string(code));
      return code;
    }
    if (relaying)
      relay.Calc();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
