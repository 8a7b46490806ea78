#pragma once
// A game client without a window or a world, for tests and benchmarks that drive a server as
// players do: one peer on a loopback address of its own, which connects to a game server, sends
// the login message once the connection stands (single player, or multiplayer with the token of
// an account the announce service accepted, see AnnounceLogin) and keeps every game message it
// receives, in order. The login's verdict comes from those messages and the connection's fate.
// EnterGame plays the rest of game start (files, loading, the clock echo, the avatar choice);
// playing is sent with Send and Move and read from the kept messages; helpers for more belong
// here as the tests need them.
//
// A client of its own address each: a server admits one connection per address per 100 ms.
// One thread owns a client and calls Calc, directly or through WaitFor.

#include "AnnounceLogin.h"
#include "ClientActions.h"
#include "PumpUntil.h"

#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/UserMessages.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/GameLoginConstant.h"
#include "Shared/Network/Network.h"
#include "StateWait.h"

#include <botan/auto_rng.h>
#include <botan/passhash9.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class HeadlessClient
{
public:
  enum class Verdict
  {
    eWaiting,       // no answer yet
    eAccepted,      // login accepted (0/0)
    eRefused,       // login refused (0/1) with a reason, GetRefusal
    eClosed,        // the server closed the connection without a verdict
    eConnectFailed, // the connection never stood
  };

  // The fields of the login message. The defaults log in to a single-player server; a real
  // client always sends every field.
  struct Login
  {
    int32_t mVersion = kProtocolVersion;
    std::string mName = "Ann";
    int32_t mAccountId = -1;
    std::string mToken{};
    uint32_t mDownloadBandwidth = 100000;
    uint32_t mUploadBandwidth = 20000;
  };

  // The proof, for one server, that an account logged in to the announce service: the passhash9
  // (work factor 1, HMAC-SHA-256) of account id, account number and server number as unsigned
  // decimal text.
  static std::string Token(int32_t accountId, int32_t accountNumber, int32_t serverNumber)
  {
    Botan::AutoSeeded_RNG rng;
    return Botan::generate_passhash9(std::to_string(uint32_t(accountId)) + std::to_string(uint32_t(accountNumber)) +
                                         std::to_string(uint32_t(serverNumber)),
                                     rng, 1, 1);
  }

  static std::vector<uint8_t> LoginMessage(const Login& login)
  {
    PacketData message;
    message.AddByte(eInit);
    message.AddBytes(kGameLoginConstant.data(), kGameLoginConstant.size());
    message.AddByte(0);
    message.AddInt(login.mVersion);
    message.AddString(login.mName);
    message.AddInt(login.mAccountId);
    message.AddString(login.mToken);
    message.AddUInt(login.mDownloadBandwidth);
    message.AddUInt(login.mUploadBandwidth);
    return Bytes(message);
  }

  static std::vector<uint8_t> Bytes(const PacketData& message) { return {message.mData.begin(), message.mData.end()}; }

  // A loopback address for the index-th of many clients: 127.0.1.1 and on, clear of the
  // 127.0.0.x addresses that tests give servers and single clients.
  static std::string LoopbackAddress(int index)
  {
    return "127.0." + std::to_string(1 + index / 250) + "." + std::to_string(1 + index % 250);
  }

  explicit HeadlessClient(const std::string& address)
      : mNetwork()
      , mService(mNetwork)
  {
    mStarted = mNetwork.Init(SocketDescriptor{0, address}) == 0;
  }
  explicit HeadlessClient(int host)
      : HeadlessClient("127.0.0." + std::to_string(host))
  {
  }
  HeadlessClient(const HeadlessClient&) = delete;
  HeadlessClient& operator=(const HeadlessClient&) = delete;

  bool IsStarted() const { return mStarted; }
  Network& GetNetwork() { return mNetwork; }
  // The announce-service side, for a multiplayer login.
  AnnounceLogin& Service() { return mService; }
  const AnnounceLogin& Service() const { return mService; }

  // Starts a connection to a game server; with a login, sends it as soon as the connection stands.
  void Connect(uint16_t port, const std::string& host = "127.0.0.1")
  {
    mNetwork.ConnectTo(host, port, Callback<void(NetConnection*)>::Bind<&HeadlessClient::Adopt>(this),
                       Callback<void()>::Bind<&HeadlessClient::OnFailed>(this));
  }
  void Join(uint16_t port, const Login& login, const std::string& host = "127.0.0.1")
  {
    mPendingLogin = LoginMessage(login);
    Connect(port, host);
  }
  // The login for a server of the service's list, with the account the service accepted; none
  // when the service did not accept the login or does not list that game port.
  std::optional<Login> ListedLogin(uint16_t port) const
  {
    const AnnounceProtocol::ServerListEntry* server = mService.FindServer(port);
    if (server == nullptr || !mService.IsAccepted())
      return std::nullopt;
    const AnnounceProtocol::AccountValues& account = mService.GetAccount();
    return Login{.mName = mService.GetName(),
                 .mAccountId = account.mAccountId,
                 .mToken = Token(account.mAccountId, account.mAccountNumber, server->mServerNumber)};
  }
  // The address the service lists for that game port ("" when it lists none).
  std::string ListedAddress(uint16_t port) const
  {
    const AnnounceProtocol::ServerListEntry* server = mService.FindServer(port);
    return server != nullptr ? server->mAddress : std::string();
  }
  // Joins a server of the service's list; false when there is no login for it.
  bool JoinListed(uint16_t port)
  {
    std::optional<Login> login = ListedLogin(port);
    if (login)
      Join(port, *login, ListedAddress(port));
    return login.has_value();
  }

  // Logs in to the announce service (creating the account first when asked) and waits for the
  // answer and the server list; true when the service accepted the login.
  bool LogInToService(const std::string& host, uint16_t port, const PeerPublicKey& key, const std::string& name,
                      const std::string& password, bool create, int milliseconds = int(kStateWait.count()),
                      const std::function<void()>& alsoPoll = {})
  {
    mService.Start(host, port, key, name, password, create);
    WaitFor([&] { return mService.IsDone(); }, milliseconds, alsoPoll);
    return mService.IsAccepted();
  }

  void Calc() { mNetwork.Calc(); }
  // Calls Calc (and alsoPoll, which drives whatever runs beside the client) until done or the
  // time is up; returns done().
  bool WaitFor(const std::function<bool()>& done, int milliseconds = int(kStateWait.count()), const std::function<void()>& alsoPoll = {})
  {
    return PumpUntil(
        [&] {
          if (alsoPoll)
            alsoPoll();
          Calc();
        },
        done, milliseconds);
  }
  bool WaitForVerdict(int milliseconds = int(kStateWait.count()), const std::function<void()>& alsoPoll = {})
  {
    return WaitFor([&] { return mVerdict != Verdict::eWaiting; }, milliseconds, alsoPoll);
  }

  bool IsConnected() const { return mConnection != nullptr; }
  NetConnection* GetConnection() const { return mConnection; }
  void Send(const std::vector<uint8_t>& bytes)
  {
    PacketData message(bytes.data(), static_cast<uint32_t>(bytes.size()));
    message.Send(mConnection);
  }
  void Send(const PacketData& message) { Send(Bytes(message)); }
  // Closes the game connection, telling the server.
  void Disconnect()
  {
    if (mConnection != nullptr)
      mNetwork.CloseConnection(mConnection, true);
    mConnection = nullptr;
  }

  // The rest of game start as a client plays it once its login is accepted: no shared file
  // missing, the world loaded, the clock echoed (again for each clock until the server answers),
  // the avatar chosen when the server asks for one. True once the server says the player is in
  // the game (0/8).
  bool EnterGame(int32_t avatar = 0, int milliseconds = int(kStateWait.count()), const std::function<void()>& alsoPoll = {})
  {
    if (!WaitForVerdict(milliseconds, alsoPoll) || mVerdict != Verdict::eAccepted)
      return false;
    Send(std::vector<uint8_t>{eUserOptions, eFileRequest, 0, 0, 0, 0});
    if (!WaitFor([&] { return Count(UserMessages::eGameInfo, UserMessages::eGameStartDone) > 0; }, milliseconds,
                 alsoPoll))
      return false;
    Send(std::vector<uint8_t>{ePlayerInfo, eLoaded});
    size_t echoed = 0;
    bool chose = false;
    return WaitFor(
      [&] {
        for (; echoed < mMessages.size(); ++echoed)
        {
          const std::vector<uint8_t>& message = mMessages[echoed];
          if (message.size() >= 6 && message[0] == UserMessages::eClock && message[1] == UserMessages::eGameClock)
            Send(std::vector<uint8_t>{eClockEcho, eClockEchoValue, message[2], message[3], message[4], message[5]});
        }
        if (!chose && Count(UserMessages::eGameInfo, UserMessages::eChooseAvatar) > 0)
        {
          PacketData choice;
          choice.AddByte(ePlayerInfo);
          choice.AddByte(eCreatePlayer);
          choice.AddInt(avatar);
          Send(choice);
          chose = true;
        }
        return Count(UserMessages::eGameInfo, UserMessages::eInGame) > 0;
      },
      milliseconds, alsoPoll);
  }

  // A movement report (1): position, velocity, yaw and pitch 0, flags (bit 0 moving), exertion 0.
  void Move(Fpt3 position, Fpt3 velocity = Fpt3(0, 0, 0), uint8_t flags = 0)
  {
    Send(ClientActions::Walk(position, velocity, flags));
  }
  // Acknowledges every position correction (1/2) received and not yet acknowledged, as a client
  // does once it has moved its player there; the server reads movement again after that.
  void AcknowledgeCorrections()
  {
    for (size_t corrections = Count(UserMessages::ePlayerStatus, UserMessages::ePositionCorrection);
         mAcknowledged < corrections; ++mAcknowledged)
      Send(std::vector<uint8_t>{eJump, eCorrectionAck});
  }
  // The position of the last correction received; none before the first.
  std::optional<Fpt3> LastCorrection() const
  {
    for (auto message = mMessages.rbegin(); message != mMessages.rend(); ++message)
      if (message->size() >= 14 && (*message)[0] == UserMessages::ePlayerStatus &&
          (*message)[1] == UserMessages::ePositionCorrection)
      {
        PacketData reader(message->data(), static_cast<uint32_t>(message->size()));
        reader.mPosition = 2;
        return reader.GetFpt3();
      }
    return std::nullopt;
  }

  Verdict GetVerdict() const { return mVerdict; }
  // The reason of a refused login (UserMessages::LoginRejectReason); -1 otherwise.
  int32_t GetRefusal() const { return mRefusal; }
  // The server's version that came with a version refusal; 0 otherwise.
  int32_t GetRefusalVersion() const { return mRefusalVersion; }

  // Every game message received, id byte first, in order.
  const std::vector<std::vector<uint8_t>>& Messages() const { return mMessages; }
  // Messages received with this id (and sub-type, when given).
  size_t Count(uint8_t id, int sub = -1) const
  {
    size_t count = 0;
    for (const std::vector<uint8_t>& message : mMessages)
      count += message[0] == id && (sub < 0 || (message.size() > 1 && message[1] == sub));
    return count;
  }
  // Messages of this id, sub-type and third byte (a sub-type's own sub-type).
  size_t Count(uint8_t id, int sub, int third) const
  {
    size_t count = 0;
    for (const std::vector<uint8_t>& message : mMessages)
      count += message[0] == id && message.size() > 2 && message[1] == sub && message[2] == third;
    return count;
  }
  // The console texts received (message 4: channel, then the text), in order.
  std::vector<std::string> ConsoleTexts() const
  {
    std::vector<std::string> texts;
    for (const std::vector<uint8_t>& message : mMessages)
      if (message[0] == UserMessages::eConsole)
      {
        PacketData reader(message.data(), uint32_t(message.size()));
        reader.mPosition = 5;
        texts.push_back(reader.GetString());
      }
    return texts;
  }
  // Hands over the messages received so far and forgets them, for clients that play for long:
  // the counts and searches above then see only what arrives later, and corrections handed over
  // are the caller's to acknowledge.
  std::vector<std::vector<uint8_t>> TakeMessages()
  {
    mAcknowledged = 0;
    return std::exchange(mMessages, {});
  }
  // How often the game connection ended, and how often an attempt failed.
  int Disconnects() const { return mDisconnects; }
  int Failures() const { return mFailures; }

private:
  void Adopt(NetConnection* connection)
  {
    mConnection = connection;
    connection->mReceive = Callback<int(PacketData&)>::Bind<&HeadlessClient::OnReceive>(this);
    connection->mDisconnect = Callback<void(int)>::Bind<&HeadlessClient::OnDisconnect>(this);
    if (!mPendingLogin.empty())
      Send(mPendingLogin);
    mPendingLogin.clear();
  }
  int OnReceive(PacketData& message)
  {
    mMessages.emplace_back(message.mData.begin(), message.mData.end());
    if (mVerdict == Verdict::eWaiting && message.Size() >= 2 && message.mData[0] == UserMessages::eGameInfo)
      ReadVerdict(message);
    return 0;
  }
  void ReadVerdict(PacketData& message)
  {
    message.mPosition = 1;
    uint8_t sub = message.GetByte();
    if (sub == UserMessages::eLoginAccepted)
      mVerdict = Verdict::eAccepted;
    else if (sub == UserMessages::eLoginRejected)
    {
      int32_t reason = message.GetInt();
      int32_t version = reason == UserMessages::eVersionMismatch ? message.GetInt() : 0;
      if (message.IsBad())
        return;
      mRefusal = reason;
      mRefusalVersion = version;
      mVerdict = Verdict::eRefused;
    }
  }
  void OnDisconnect(int)
  {
    ++mDisconnects;
    mConnection = nullptr;
    if (mVerdict == Verdict::eWaiting)
      mVerdict = Verdict::eClosed;
  }
  void OnFailed()
  {
    ++mFailures;
    if (mVerdict == Verdict::eWaiting)
      mVerdict = Verdict::eConnectFailed;
  }

  Network mNetwork;
  AnnounceLogin mService;
  bool mStarted = false;
  NetConnection* mConnection = nullptr;
  std::vector<uint8_t> mPendingLogin;
  std::vector<std::vector<uint8_t>> mMessages;
  Verdict mVerdict = Verdict::eWaiting;
  int32_t mRefusal = -1;
  int32_t mRefusalVersion = 0;
  int mDisconnects = 0;
  int mFailures = 0;
  size_t mAcknowledged = 0; // position corrections acknowledged
};
