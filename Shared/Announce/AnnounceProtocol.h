#pragma once
// The announce-service protocol: every message between the announce service and the game's
// servers and clients, with its fields in order, and the encoders and decoders beside them.
// Numbers are little-endian, strings NUL-terminated; the first byte of each message travels
// raised by the message layer's first user id like any game message.
//
// A connection starts with a greeting: the 16-byte header, the peer kind, then the kind's own
// fields. Every later message starts with an int32 type, read in the context of the kind of
// peer that sent it. Decoders never trust a length: they read through PacketData's checked
// reads and refuse what does not fit the field limits below. Any thread; no shared state.

#include "Platform/Peer/PeerKeys.h"
#include "Platform/Peer/PeerTypes.h"
#include "Shared/Foundation/GenericTypeContainer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class PacketData;

namespace AnnounceProtocol
{
constexpr int32_t kVersion = 68;
constexpr size_t kHeaderSize = 16;
// Field limits (bytes without the NUL) that both sides keep.
constexpr size_t kMaxNameLength = 24;
constexpr size_t kMaxServerTextLength = 128;
constexpr size_t kMaxTokenLength = 256;
constexpr size_t kPasswordHashLength = 64;
constexpr uint32_t kMaxKeepAliveUsers = 1024;

// Messages one connection may send the service within a second; more close the connection.
constexpr uint32_t kMessageLimit = 50;
// A registered game server forwards the login of every player who joins it, so its limit grows
// with the user limit it registered: kMessageLimit + 2 per user (up to kMaxKeepAliveUsers users).
uint32_t ServerMessageLimit(int32_t maxUsers);

// The 16 bytes that open a greeting, assembled at run time.
std::array<uint8_t, kHeaderSize> MasterListHeader();

enum PeerKind : uint8_t
{
  eGameServer = 0,
  eGameClient = 1,
};

// Types of the messages a game server sends after its greeting.
enum ServerMessage : int32_t
{
  eKeepAlive = 1,
  eVerifyLogin = 2,
};

// Types of the messages the service sends to a game server.
enum ServiceToServer : int32_t
{
  eLoginVerdict = 0,
  ePortVerdict = 1,
};

// Types of the messages a game client sends after its greeting.
enum ClientMessage : int32_t
{
  eServerListRequest = 2,
  eChangePassword = 3,
  eRegisterEmail = 4,
};

// Types of the messages the service sends to a game client.
enum ServiceToClient : int32_t
{
  eServerListEntry = 0,
  eServerListDone = 1,
  eLoginAnswer = 2,
  eClearServerList = 3,
  eAnnounceText = 6,
};

// Answers of eLoginAnswer.
enum LoginAnswer : int32_t
{
  eLoginAccepted = 0,
  eInvalidUsername = 1,
  eInvalidPassword = 2,
};

// A game server's greeting: header, uint8 0, int32 -1, int32 version three times, name,
// description, address, 8-byte GUID, int32 port, int32 users, int32 max users, 64-byte key.
struct Register
{
  std::string mName;
  std::string mDescription;
  std::string mAddress;
  PeerGuid mGuid = 0;
  int32_t mPort = 0;
  int32_t mUserCount = 0;
  int32_t mMaxUsers = 0;
  PeerPublicKey mPublicKey{};
};

// int32 1, int32 n, float32 10.0, n names.
struct KeepAlive
{
  std::vector<std::string> mUserNames;
};

// int32 2, name, int32 account id, int32 request serial, token.
struct VerifyLogin
{
  std::string mName;
  int32_t mAccountId = 0;
  int32_t mSerial = 0;
  std::string mToken;
};

// int32 0, int32 account id, int32 request serial, uint8 verdict, then the account's name as
// registered (read as empty when it is missing or not a valid name).
struct LoginVerdict
{
  int32_t mAccountId = 0;
  int32_t mSerial = 0;
  bool mValid = false;
  std::string mName;
};

// A game client's greeting: header, uint8 1, uint8 request (0 log in, 1 create), int32
// version, name, 64 hexadecimal characters of the password hash, and for a creation uint8 0.
struct ClientLogin
{
  bool mCreate = false;
  std::string mName;
  std::string mPasswordHash;
};

// int32 0, int32 port, address, uint8 same network, uint64 GUID, name, int32 users, int32
// max users, int32 reserved, int32 protocol version (68, listed as 0.68), int32 reserved,
// int32 server number, description, 64-byte key.
struct ServerListEntry
{
  int32_t mPort = 0;
  std::string mAddress;
  bool mSameNetwork = false;
  PeerGuid mGuid = 0;
  std::string mName;
  int32_t mUserCount = 0;
  int32_t mMaxUsers = 0;
  int32_t mVersion = 0;
  int32_t mServerNumber = 0;
  std::string mDescription;
  PeerPublicKey mPublicKey{};
};

// Account values of an accepted login: int32 id, int32 number, int32 0, float64 play time,
// then a typed value list (the service sends an empty one).
struct AccountValues
{
  int32_t mAccountId = 0;
  int32_t mAccountNumber = 0;
  double mPlayTime = 0.0;
  GenericTypeContainer mValues;
};

// What a client sends for a password: PBKDF2-SHA256 of the password, 10000 iterations,
// 32 bytes, as 64 upper-case hexadecimal characters. The salt is the name with its ASCII
// letters lower-cased, then "Moxthalvenid"; the password itself never leaves the client.
std::string PasswordHash(const std::string& name, const std::string& password);

void WriteRegister(PacketData& out, const Register& message);
void WriteKeepAlive(PacketData& out, const KeepAlive& message);
void WriteVerifyLogin(PacketData& out, const VerifyLogin& message);
void WriteLoginVerdict(PacketData& out, const LoginVerdict& message);
void WritePortVerdict(PacketData& out, bool reached);
void WriteClientLogin(PacketData& out, const ClientLogin& message);
void WriteServerListEntry(PacketData& out, const ServerListEntry& message);
void WriteLoginAccepted(PacketData& out, const AccountValues& values);
void WriteLoginRefused(PacketData& out, LoginAnswer answer);
// A message of the type alone (server list done, clear, list request).
void WriteType(PacketData& out, int32_t type);
void WriteText(PacketData& out, const std::string& text);
// int32 3, the hash as 64 UTF-16 (little-endian) characters and a 2-byte terminator.
void WriteChangePassword(PacketData& out, const std::string& passwordHash);
// int32 4, the address.
void WriteRegisterEmail(PacketData& out, const std::string& email);

// The greeting's header and kind; -1 with the buffer marked bad when the header is wrong.
int ReadGreeting(PacketData& in, PeerKind& kind);
// The rest of a greeting after ReadGreeting. -1 (logged) for a wrong version or a field out
// of its limits; nothing is filled in then.
int ReadRegister(PacketData& in, Register& message);
int ReadClientLogin(PacketData& in, ClientLogin& message);
// The rest of a message after its int32 type.
int ReadKeepAlive(PacketData& in, KeepAlive& message);
int ReadVerifyLogin(PacketData& in, VerifyLogin& message);
int ReadLoginVerdict(PacketData& in, LoginVerdict& message);
int ReadPortVerdict(PacketData& in, bool& reached);
int ReadChangePassword(PacketData& in, std::string& passwordHash);
// The client's readers of the service's messages, after the int32 type. -1 (logged) for a
// short message or a field out of its limits; nothing is filled in then.
int ReadServerListEntry(PacketData& in, ServerListEntry& message);
// The answer, and for eLoginAccepted the account values.
int ReadLoginAnswer(PacketData& in, LoginAnswer& answer, AccountValues& values);
int ReadText(PacketData& in, std::string& text);

// The service's public key from its settings text ("Announce Server Key"): two hexadecimal
// digits a byte, and a key whose check half matches. False for anything else.
bool ParsePublicKey(const std::string& text, PeerPublicKey& key);

// True for a name of 1 to kMaxNameLength printable ASCII characters.
bool IsValidName(const std::string& name);
// True for names that differ at most in the case of ASCII letters: one account's name.
bool SameName(const std::string& a, const std::string& b);
// True for exactly 64 hexadecimal characters.
bool IsValidPasswordHash(const std::string& hash);
} // namespace AnnounceProtocol
