/*
 * Turns the messages between game servers, game clients and the master list into packet bytes and
 * back, and checks the names, password hashes and keys in them. A peer opens with the fixed header
 * and a kind byte, which ReadGreeting takes; ReadRegister or ReadClientLogin goes on from there.
 * Other messages start with an integer type, which their readers expect to be consumed already.
 * Most readers fill a local value and hand it over once complete, so a -1 leaves the caller's
 * message as it was. Fields carry no tags, so a writer and its reader must change together.
 */
#include "Shared/Announce/AnnounceProtocol.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/TextHelpers.h"

#include <botan/hex.h>
#include <botan/pbkdf.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace AnnounceProtocol
{
namespace
{
// Reads a string and refuses one longer than the limit.
bool ReadLimited(PacketData& in, std::string& out, size_t limit, const char* what)
{
  // The string is stored in out before the length test, so out is changed on failure too; a string
  // of exactly the limit passes.
  out = in.GetString();
  if (in.IsBad())
    return false;
  if (out.size() > limit)
  {
    in.MarkBad(std::string("Announce message field too long: ") + what);
    return false;
  }
  return true;
}

// Bytes from 0x80 up pass, so UTF-8 text is accepted; control characters and DEL are not, and
// empty text counts as printable.
bool IsPrintableText(const std::string& text)
{
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F)
      return false;
  return true;
}

void WriteKey(PacketData& out, const PeerPublicKey& key)
{
  out.AddBytes(key.data(), uint32_t(key.size()));
}

// Part of the hash: a different salt or iteration count gives other hashes for the same passwords,
// so those made before would stop matching.
constexpr const char* kPasswordSalt = "Moxthalvenid";
constexpr size_t kPasswordIterations = 10000;
constexpr size_t kAnnounceTextLimit = 1024;
} // namespace

// Derives the hash from the password with PBKDF2, salted with the lower-cased name so that two
// users with the same password get different hashes while the case of the name makes no
// difference. The result is upper-case hex of kPasswordHashLength characters, two for each derived
// byte.
std::string PasswordHash(const std::string& name, const std::string& password)
{
  std::string salt = ToLower(name) + kPasswordSalt;
  uint8_t hash[kPasswordHashLength / 2];
  auto pbkdf = Botan::PBKDF::create_or_throw("PBKDF2(SHA-256)");
  pbkdf->pbkdf_iterations(hash, sizeof(hash), password, reinterpret_cast<const uint8_t*>(salt.data()), salt.size(),
                          kPasswordIterations);
  return Botan::hex_encode(hash, sizeof(hash), true);
}

std::array<uint8_t, kHeaderSize> MasterListHeader()
{
  // Four words so the header never sits in the binary as one readable run. Byte 0 stays below
  // 122 so that, raised by the message layer's first user id, it still reads as a user message.
  constexpr uint32_t kWords[4] = {0x56b3a13eu, 0x2c9d40f1u, 0x8e15d7a3u, 0x41f06b29u};
  std::array<uint8_t, kHeaderSize> header{};
  // Low byte first whatever the machine's byte order: the first word 0x56b3a13e gives 3e a1 b3 56,
  // and 0x3e is 62, below the limit of 122.
  for (size_t i = 0; i < 4; ++i)
    for (size_t b = 0; b < 4; ++b)
      header[i * 4 + b] = uint8_t(kWords[i] >> (8 * b));
  return header;
}

void WriteRegister(PacketData& out, const Register& message)
{
  auto header = MasterListHeader();
  out.AddBytes(header.data(), uint32_t(header.size()));
  out.AddByte(eGameServer);
  // ReadRegister skips this integer but wants each of the three versions behind it to equal
  // kVersion.
  out.AddInt(-1);
  out.AddInt(kVersion);
  out.AddInt(kVersion);
  out.AddInt(kVersion);
  out.AddString(message.mName);
  out.AddString(message.mDescription);
  out.AddString(message.mAddress);
  out.AddUInt64(message.mGuid);
  out.AddInt(message.mPort);
  out.AddInt(message.mUserCount);
  out.AddInt(message.mMaxUsers);
  WriteKey(out, message.mPublicKey);
}

void WriteKeepAlive(PacketData& out, const KeepAlive& message)
{
  out.AddInt(eKeepAlive);
  out.AddInt(int32_t(message.mUserNames.size()));
  // ReadKeepAlive reads this float and drops it, yet it must stay, or the first name would be read
  // four bytes off.
  out.AddFloat(10.0f);
  for (const std::string& name : message.mUserNames)
    out.AddString(name);
}

void WriteVerifyLogin(PacketData& out, const VerifyLogin& message)
{
  out.AddInt(eVerifyLogin);
  out.AddString(message.mName);
  out.AddInt(message.mAccountId);
  out.AddInt(message.mSerial);
  out.AddString(message.mToken);
}

void WriteLoginVerdict(PacketData& out, const LoginVerdict& message)
{
  out.AddInt(eLoginVerdict);
  out.AddInt(message.mAccountId);
  out.AddInt(message.mSerial);
  out.AddByte(message.mValid ? 1 : 0);
  out.AddString(message.mName);
}

void WritePortVerdict(PacketData& out, bool reached)
{
  out.AddInt(ePortVerdict);
  out.AddByte(reached ? 1 : 0);
}

void WriteClientLogin(PacketData& out, const ClientLogin& message)
{
  auto header = MasterListHeader();
  out.AddBytes(header.data(), uint32_t(header.size()));
  out.AddByte(eGameClient);
  out.AddByte(message.mCreate ? 1 : 0);
  out.AddInt(kVersion);
  out.AddString(message.mName);
  out.AddString(message.mPasswordHash);
  // This byte exists in a request to create an account and not in a plain login; ReadClientLogin
  // looks at the same flag to decide whether to take it.
  if (message.mCreate)
    out.AddByte(0);
}

void WriteServerListEntry(PacketData& out, const ServerListEntry& message)
{
  out.AddInt(eServerListEntry);
  out.AddInt(message.mPort);
  out.AddString(message.mAddress);
  out.AddByte(message.mSameNetwork ? 1 : 0);
  out.AddUInt64(message.mGuid);
  out.AddString(message.mName);
  out.AddInt(message.mUserCount);
  out.AddInt(message.mMaxUsers);
  // ReadServerListEntry skips this integer and the zero after the version; both hold their places
  // in the layout.
  out.AddInt(0);
  out.AddInt(message.mVersion);
  out.AddInt(0);
  out.AddInt(message.mServerNumber);
  out.AddString(message.mDescription);
  WriteKey(out, message.mPublicKey);
}

void WriteLoginAccepted(PacketData& out, const AccountValues& values)
{
  out.AddInt(eLoginAnswer);
  out.AddInt(eLoginAccepted);
  out.AddInt(values.mAccountId);
  out.AddInt(values.mAccountNumber);
  out.AddInt(0);
  int64_t playTime = 0;
  static_assert(sizeof(playTime) == sizeof(values.mPlayTime));
  // The bits are copied, not converted, so the receiver gets back exactly the same value; the
  // assertion above keeps the two sizes equal.
  std::memcpy(&playTime, &values.mPlayTime, sizeof(playTime));
  out.AddInt64(playTime);
  values.mValues.Write(out);
}

void WriteLoginRefused(PacketData& out, LoginAnswer answer)
{
  out.AddInt(eLoginAnswer);
  out.AddInt(answer);
}

void WriteType(PacketData& out, int32_t type)
{
  out.AddInt(type);
}

void WriteText(PacketData& out, const std::string& text)
{
  out.AddInt(eAnnounceText);
  out.AddString(text);
}

void WriteChangePassword(PacketData& out, const std::string& passwordHash)
{
  out.AddInt(eChangePassword);
  // Sent as UTF-16, low byte first, with a zero unit at the end: the characters A1 become 41 00 31
  // 00 00 00. A zero high byte is enough because a hash is ASCII hex.
  for (char c : passwordHash)
  {
    out.AddByte(uint8_t(c));
    out.AddByte(0);
  }
  out.AddByte(0);
  out.AddByte(0);
}

void WriteRegisterEmail(PacketData& out, const std::string& email)
{
  out.AddInt(eRegisterEmail);
  out.AddString(email);
}

int ReadGreeting(PacketData& in, PeerKind& kind)
{
  std::array<uint8_t, kHeaderSize> header{};
  if (in.GetBytes(header.data(), uint32_t(header.size())) < 0)
    return -1;
  if (header != MasterListHeader())
  {
    in.MarkBad("Announce greeting with a wrong header");
    return -1;
  }
  uint8_t value = in.GetByte();
  if (in.IsBad())
    return -1;
  if (value != eGameServer && value != eGameClient)
  {
    in.MarkBad("Announce greeting from an unknown kind of peer " + std::to_string(value));
    return -1;
  }
  kind = PeerKind(value);
  return 0;
}

int ReadRegister(PacketData& in, Register& message)
{
  Register read;
  int32_t unused = in.GetInt();
  // A braced list is evaluated from left to right, so the three reads happen in packet order.
  int32_t versions[3] = {in.GetInt(), in.GetInt(), in.GetInt()};
  (void)unused;
  if (in.IsBad())
    return -1;
  for (int32_t version : versions)
    if (version != kVersion)
    {
      in.MarkBad("Announce registration of version " + std::to_string(version));
      return -1;
    }
  if (!ReadLimited(in, read.mName, kMaxServerTextLength, "server name") ||
      !ReadLimited(in, read.mDescription, kMaxServerTextLength, "server description") ||
      !ReadLimited(in, read.mAddress, kMaxServerTextLength, "server address"))
    return -1;
  read.mGuid = in.GetUInt64();
  read.mPort = in.GetInt();
  read.mUserCount = in.GetInt();
  read.mMaxUsers = in.GetInt();
  if (in.GetBytes(read.mPublicKey.data(), uint32_t(read.mPublicKey.size())) < 0 || in.IsBad())
    return -1;
  if (read.mName.empty() || !IsPrintableText(read.mName) || !IsPrintableText(read.mDescription) ||
      !IsPrintableText(read.mAddress))
  {
    in.MarkBad("Announce registration with an empty or unprintable text");
    return -1;
  }
  if (read.mPort <= 0 || read.mPort > 65535 || read.mUserCount < 0 || read.mMaxUsers < 0)
  {
    in.MarkBad("Announce registration with a port or user count out of range");
    return -1;
  }
  if (!IsValidPeerPublicKey(read.mPublicKey))
  {
    in.MarkBad("Announce registration with a damaged public key");
    return -1;
  }
  message = std::move(read);
  return 0;
}

int ReadClientLogin(PacketData& in, ClientLogin& message)
{
  ClientLogin read;
  uint8_t request = in.GetByte();
  int32_t version = in.GetInt();
  if (in.IsBad())
    return -1;
  if (request > 1 || version != kVersion)
  {
    in.MarkBad("Announce login with request " + std::to_string(request) + " of version " + std::to_string(version));
    return -1;
  }
  read.mCreate = request == 1;
  if (!ReadLimited(in, read.mName, kMaxNameLength, "user name") ||
      !ReadLimited(in, read.mPasswordHash, kPasswordHashLength, "password hash"))
    return -1;
  if (read.mCreate)
    in.GetByte();
  if (in.IsBad())
    return -1;
  if (!IsValidName(read.mName) || !IsValidPasswordHash(read.mPasswordHash))
  {
    in.MarkBad("Announce login with a malformed name or password hash");
    return -1;
  }
  message = std::move(read);
  return 0;
}

int ReadKeepAlive(PacketData& in, KeepAlive& message)
{
  int32_t count = in.GetInt();
  in.GetFloat();
  if (in.IsBad())
    return -1;
  // Each name takes at least its NUL.
  if (count < 0 || uint32_t(count) > kMaxKeepAliveUsers || uint32_t(count) > in.Remaining())
  {
    in.MarkBad("Announce keep-alive with " + std::to_string(count) + " users");
    return -1;
  }
  KeepAlive read;
  // The count has been bounded above, so a short message cannot ask for a huge list; a count of 0
  // is valid.
  read.mUserNames.resize(size_t(count));
  for (std::string& name : read.mUserNames)
    if (!ReadLimited(in, name, kMaxNameLength, "user name"))
      return -1;
  message = std::move(read);
  return 0;
}

int ReadVerifyLogin(PacketData& in, VerifyLogin& message)
{
  VerifyLogin read;
  if (!ReadLimited(in, read.mName, kMaxNameLength, "user name"))
    return -1;
  // A failure in these two reads is caught by the test inside ReadLimited for the token.
  read.mAccountId = in.GetInt();
  read.mSerial = in.GetInt();
  if (!ReadLimited(in, read.mToken, kMaxTokenLength, "login token"))
    return -1;
  message = std::move(read);
  return 0;
}

int ReadLoginVerdict(PacketData& in, LoginVerdict& message)
{
  LoginVerdict read;
  read.mAccountId = in.GetInt();
  read.mSerial = in.GetInt();
  read.mValid = in.GetByte() != 0;
  if (in.IsBad())
    return -1;
  // The account's name follows; a verdict without a valid one still counts, without a name.
  if (in.Remaining() > 0)
  {
    std::string name = in.GetString();
    if (!in.IsBad() && IsValidName(name))
      read.mName = std::move(name);
  }
  message = std::move(read);
  return 0;
}

int ReadPortVerdict(PacketData& in, bool& reached)
{
  uint8_t verdict = in.GetByte();
  if (in.IsBad())
    return -1;
  reached = verdict != 0;
  return 0;
}

// Only the ASCII range of UTF-16 can be a hash; anything else makes the hash invalid.
int ReadChangePassword(PacketData& in, std::string& passwordHash)
{
  std::string read;
  for (;;)
  {
    uint8_t low = in.GetByte();
    uint8_t high = in.GetByte();
    if (in.IsBad())
      return -1;
    // The end is tested first, so a hash of full length is accepted, while one more character is
    // refused before it is stored.
    if (low == 0 && high == 0)
      break;
    if (high != 0 || read.size() == kPasswordHashLength)
    {
      in.MarkBad("Announce password change with a malformed hash");
      return -1;
    }
    read.push_back(char(low));
  }
  if (!IsValidPasswordHash(read))
  {
    in.MarkBad("Announce password change with a malformed hash");
    return -1;
  }
  passwordHash = std::move(read);
  return 0;
}

int ReadServerListEntry(PacketData& in, ServerListEntry& message)
{
  ServerListEntry read;
  read.mPort = in.GetInt();
  if (!ReadLimited(in, read.mAddress, kMaxServerTextLength, "server address"))
    return -1;
  read.mSameNetwork = in.GetByte() != 0;
  read.mGuid = in.GetUInt64();
  if (!ReadLimited(in, read.mName, kMaxServerTextLength, "server name"))
    return -1;
  read.mUserCount = in.GetInt();
  read.mMaxUsers = in.GetInt();
  in.GetInt();
  read.mVersion = in.GetInt();
  in.GetInt();
  read.mServerNumber = in.GetInt();
  if (!ReadLimited(in, read.mDescription, kMaxServerTextLength, "server description"))
    return -1;
  if (in.GetBytes(read.mPublicKey.data(), uint32_t(read.mPublicKey.size())) < 0 || in.IsBad())
    return -1;
  message = std::move(read);
  return 0;
}

int ReadLoginAnswer(PacketData& in, LoginAnswer& answer, AccountValues& values)
{
  int32_t read = in.GetInt();
  if (in.IsBad())
    return -1;
  // A return of 0 means that an answer was read, not that the login succeeded: a refusal returns 0
  // as well, with its code in answer and values untouched.
  if (read != eLoginAccepted)
  {
    answer = LoginAnswer(read);
    return 0;
  }
  AccountValues accepted;
  accepted.mAccountId = in.GetInt();
  accepted.mAccountNumber = in.GetInt();
  in.GetInt();
  int64_t playTime = in.GetInt64();
  std::memcpy(&accepted.mPlayTime, &playTime, sizeof(playTime));
  if (in.IsBad() || accepted.mValues.Read(in) < 0)
    return -1;
  answer = eLoginAccepted;
  values = std::move(accepted);
  return 0;
}

int ReadText(PacketData& in, std::string& text)
{
  // Reads straight into the caller's string, which can therefore have changed when -1 comes back.
  return ReadLimited(in, text, kAnnounceTextLimit, "announce text") ? 0 : -1;
}

uint32_t ServerMessageLimit(int32_t maxUsers)
{
  // Each user adds two bytes to the limit, up to kMaxKeepAliveUsers: 10 users within that cap give
  // kMessageLimit + 20. Negative counts become 0 before the cast, since -1 as an unsigned number
  // would be clamped to the cap instead.
  return kMessageLimit + 2 * std::clamp<uint32_t>(uint32_t(std::max(maxUsers, 0)), 0, kMaxKeepAliveUsers);
}

bool IsValidName(const std::string& name)
{
  if (name.empty() || name.size() > kMaxNameLength)
    return false;
  // Stricter than IsPrintableText: printable ASCII including the space, so the bytes of UTF-8
  // letters outside ASCII are refused.
  for (unsigned char c : name)
    if (c < 0x20 || c > 0x7E)
      return false;
  return true;
}

bool SameName(const std::string& a, const std::string& b)
{
  // Passing both ends makes names of different length unequal instead of reading past the shorter
  // one. The unsigned parameters matter because tolower is undefined for most negative char
  // values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

bool IsValidPasswordHash(const std::string& hash)
{
  if (hash.size() != kPasswordHashLength)
    return false;
  for (char c : hash)
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      return false;
  return true;
}
bool ParsePublicKey(const std::string& text, PeerPublicKey& key)
{
  // Has to come before the decoding, which writes half as many bytes as the text has characters
  // straight into key.
  if (text.size() != key.size() * 2)
    return false;
  try
  {
    size_t consumed = 0;
    // The false makes white space an error, and Botan reports bad characters by throwing, which
    // the catch turns into a false result. The key may be partly overwritten by then.
    if (Botan::hex_decode(key.data(), text.data(), text.size(), consumed, false) != key.size())
      return false;
  }
  catch (const std::exception&)
  {
    return false;
  }
  return IsValidPeerPublicKey(key);
}
} // namespace AnnounceProtocol
