/*
 * Drives FileTransferManager without a network. The server's sender callback decodes and keeps its
 * messages, and Frame hands them to the client, so a test can check message order, sizes and
 * budget frame by frame. Later tests build begin, data and end messages by hand to feed a receiver
 * transfers that a proper sender would not produce. Results are judged by the cache folder, the
 * log and the list of incoming transfers.
 */
#include "Shared/FileSystem/FileTransferManager.h"

#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/Compressor.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Support/TempFolder.h"
#include "Support/ZeroStream.h"

#include <deque>
#include <sstream>

#include <gtest/gtest.h>

namespace FileTransferManagerTests
{

namespace
{
// Bytes that deflate hardly shrinks, so stream sizes follow the file sizes.
std::string NoiseBytes(size_t count, uint32_t seed)
{
  std::string bytes;
  bytes.reserve(count);
  for (size_t i = 0; i < count; ++i)
  {
    seed = seed * 1664525u + 1013904223u;
    bytes.push_back(static_cast<char>(seed >> 24));
  }
  return bytes;
}

// Size of the compressed stream, which is what begin messages announce and what the budget counts.
// The level must match the sender's, or the expected sizes drift.
size_t StreamSize(const std::string& bytes)
{
  std::vector<uint8_t> stream;
  ZlibDeflate(bytes.data(), bytes.size(), stream, 5);
  return stream.size();
}

struct Message
{
  // Tells begin, data and end messages apart.
  uint8_t subType;
  // The messages of one transfer share this id, which keeps queued transfers apart.
  int32_t id;
  int32_t value; // size of a begin, byte count of a data message
  // The whole message, ready to be passed to Receive.
  PacketData packet;
};

// Reads from a copy, so the packet being sent keeps its own position.
Message Decode(const PacketData& sent)
{
  PacketData packet = sent;
  packet.mPosition = 0;
  Message message{};
  EXPECT_EQ(packet.GetByte(), FileTransfer::kMessageId);
  message.subType = packet.GetByte();
  message.id = packet.GetInt();
  // An end message carries no further integer; its value stays 0.
  if (message.subType == FileTransfer::eBegin || message.subType == FileTransfer::eData)
    message.value = packet.GetInt();
  EXPECT_FALSE(packet.IsBad());
  message.packet = sent;
  // Receive expects the message id to have been consumed already.
  message.packet.mPosition = 1;
  return message;
}

// A server and a client manager over one file system: the server's shared files and the
// client's cache live below the same temporary program folder.
class FileTransferTest : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(ErrorLog::Open(mFolder.File("Test.log")));
    // The files are written before Initialize so that the server's list of shared files includes
    // them.
    mFolder.Write("Data/Shared/Readme.txt", "Welcome to the server.\n");
    mFolder.Write("Data/Shared/Empty.txt", "");
    mFolder.Write("Data/Shared/Models/Big.tkel", NoiseBytes(24990, 1));
    mFolder.Write("Data/Shared/Models/Small.tkel", NoiseBytes(3000, 2));
    FileSystem::Initialize(FileSystem::eServer, mFolder.Path().string() + "/");
    // Only the server gets a sender; the client just receives in these tests.
    mServer.SetSender([this](PacketData& packet) { mSent.push_back(Decode(packet)); });
  }
  void TearDown() override
  {
    FileSystem::Shutdown();
    ErrorLog::Close();
  }

  // Hashes what is on disk now, so it has to be called before a test removes the file.
  std::string Hash(const std::string& name) const { return FileSystem::GenerateHashOfBytes(mFolder.Read(name)); }
  // Relative to the temporary program folder, which holds "Data" with a capital D.
  std::string CacheFile(const std::string& hash) const { return "Data/cache/" + hash + ".dat"; }
  bool Cached(const std::string& hash) const { return std::filesystem::exists(mFolder.Path() / CacheFile(hash)); }
  bool CachedAs(const std::string& hash, const std::string& file) const
  {
    // Checks existence first, so a missing cache file is not read.
    return Cached(hash) && mFolder.Read(CacheFile(hash)) == mFolder.Read(file);
  }
  std::string Log() const { return mFolder.Read("Test.log"); }

  // Runs one server update and hands what it sent to the client.
  std::vector<Message> Frame(int budget)
  {
    // Keeps the result to this frame's messages. The budget is passed by value, so a test that
    // wants the remainder calls Update itself.
    mSent.clear();
    mServer.Update(budget);
    for (Message& message : mSent)
      mClient.Receive(message.packet);
    return mSent;
  }

  TempFolder mFolder;
  FileTransferManager mServer;
  FileTransferManager mClient;
  std::vector<Message> mSent;
};
} // namespace

TEST_F(FileTransferTest, FileGoesOutInPiecesOfTheBudgetAndLandsInTheCache)
{
  const std::string hash = Hash("Data/Shared/Models/Big.tkel");
  const int streamSize = static_cast<int>(StreamSize(mFolder.Read("Data/Shared/Models/Big.tkel")));
  // Between 20000 and 30000 bytes the stream takes exactly three frames of 10000, which the rest
  // of the test counts on.
  ASSERT_GT(streamSize, 20000);
  ASSERT_LT(streamSize, 30000);
  mClient.ExpectFile(hash);
  mServer.QueueFile(hash);

  std::vector<Message> first = Frame(10000);
  // The begin message costs no budget: the data piece after it still has the full 10000 bytes.
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].subType, FileTransfer::eBegin);
  EXPECT_EQ(first[0].value, streamSize);
  EXPECT_EQ(first[1].subType, FileTransfer::eData);
  EXPECT_EQ(first[1].value, 10000);
  ASSERT_EQ(mClient.Incoming().size(), 1u);
  // Position counts the stream bytes received so far, in the same compressed measure as Size.
  EXPECT_EQ(mClient.Incoming()[0]->Position(), 10000);
  EXPECT_EQ(mClient.Incoming()[0]->Size(), streamSize);

  std::vector<Message> second = Frame(10000);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].value, 10000);
  // All but the last piece has arrived, yet nothing shows in the cache before the end message.
  EXPECT_FALSE(Cached(hash));

  std::vector<Message> third = Frame(10000);
  // The end follows the last piece in the same frame.
  ASSERT_EQ(third.size(), 2u);
  EXPECT_EQ(third[0].value, streamSize - 20000);
  EXPECT_EQ(third[1].subType, FileTransfer::eEnd);
  EXPECT_EQ(third[0].id, first[0].id);
  EXPECT_EQ(third[1].id, first[0].id);

  EXPECT_FALSE(mServer.HasOutgoing());
  EXPECT_TRUE(mClient.Incoming().empty());
  EXPECT_TRUE(CachedAs(hash, "Data/Shared/Models/Big.tkel"));
  EXPECT_NE(Log().find("Received: models\\big.tkel:" + hash), std::string::npos);
  EXPECT_TRUE(Frame(10000).empty());
}

TEST_F(FileTransferTest, UnspentBudgetStaysWithTheCaller)
{
  const std::string hash = Hash("Data/Shared/Readme.txt");
  mServer.QueueFile(hash);
  int budget = 10000;
  mServer.Update(budget);
  // Update lowers the caller's variable by the stream bytes alone; begin and end are free.
  EXPECT_EQ(budget, 10000 - static_cast<int>(StreamSize(mFolder.Read("Data/Shared/Readme.txt"))));
}

// A budget of 0 lets the begin out but no data. The second call sends nothing because the transfer
// is already announced, and a budget of 1 then yields a single data message without an end.
TEST_F(FileTransferTest, SpentBudgetStillAnnouncesNewTransfers)
{
  mServer.QueueFile(Hash("Data/Shared/Readme.txt"));
  std::vector<Message> sent = Frame(0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].subType, FileTransfer::eBegin);
  EXPECT_TRUE(Frame(0).empty());
  EXPECT_EQ(Frame(1).size(), 1u);
}

TEST_F(FileTransferTest, QueuedTransfersAreServedOneAfterAnother)
{
  const std::string big = Hash("Data/Shared/Models/Big.tkel");
  const std::string small = Hash("Data/Shared/Models/Small.tkel");
  mClient.ExpectFile(big);
  mClient.ExpectFile(small);
  mServer.QueueFile(big);
  mServer.QueueFile(small);

  std::vector<Message> first = Frame(10000);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].subType, FileTransfer::eBegin);
  EXPECT_EQ(first[1].subType, FileTransfer::eData);
  EXPECT_EQ(first[2].subType, FileTransfer::eBegin) << "the second announces itself at once";
  EXPECT_NE(first[0].id, first[2].id);
  EXPECT_EQ(Frame(10000).size(), 1u) << "then waits for the first";

  // The first finishes and the rest of the budget flows to the second, which fits in it.
  std::vector<Message> third = Frame(10000);
  // Rest of the big file, its end, all of the small file, its end. That is roughly 5000 and 3000
  // bytes, so both fit into one budget of 10000.
  ASSERT_EQ(third.size(), 4u);
  EXPECT_EQ(third[1].subType, FileTransfer::eEnd);
  EXPECT_EQ(third[2].id, first[2].id);
  EXPECT_EQ(third[2].value, static_cast<int>(StreamSize(mFolder.Read("Data/Shared/Models/Small.tkel"))));
  EXPECT_LT(third[0].value + third[2].value, 10000);
  EXPECT_EQ(third[3].subType, FileTransfer::eEnd);
  EXPECT_TRUE(Frame(10000).empty());
  EXPECT_TRUE(CachedAs(big, "Data/Shared/Models/Big.tkel"));
  EXPECT_TRUE(CachedAs(small, "Data/Shared/Models/Small.tkel"));
}

// Even an empty file compresses to a few bytes of stream, so it travels as an ordinary transfer.
TEST_F(FileTransferTest, EmptyFileArrivesAsAnEmptyCacheFile)
{
  const std::string hash = Hash("Data/Shared/Empty.txt");
  mClient.ExpectFile(hash);
  mServer.QueueFile(hash);
  Frame(10000);
  EXPECT_TRUE(Cached(hash));
  EXPECT_EQ(mFolder.Read(CacheFile(hash)), "");
}

TEST_F(FileTransferTest, RequestsForFilesTheSenderLacksGetNoReply)
{
  // A well-formed digest that no shared file has, followed by text that is no digest at all. Both
  // are dropped without a begin message.
  mServer.QueueFile(std::string(40, 'A'));
  mServer.QueueFile("..\\..\\Server.cfg");
  EXPECT_TRUE(Frame(10000).empty());
  EXPECT_FALSE(mServer.HasOutgoing());
}

TEST_F(FileTransferTest, RequestMessageQueuesTheFileOnce)
{
  const std::string hash = Hash("Data/Shared/Readme.txt");
  // All three requests arrive before the first update. One transfer makes three messages, so a
  // repeat that was queued again would give more.
  for (int i = 0; i < 3; ++i)
  {
    PacketData request;
    request.AddByte(FileTransfer::kMessageId);
    request.AddByte(FileTransfer::eRequest);
    request.AddString(hash);
    request.mPosition = 1;
    EXPECT_EQ(mServer.Receive(request), 0);
  }
  std::vector<Message> sent = Frame(10000);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].subType, FileTransfer::eBegin);
  EXPECT_EQ(sent[2].subType, FileTransfer::eEnd);
}

TEST_F(FileTransferTest, FileTheSenderCannotReadIsReportedNotCached)
{
  const std::string hash = Hash("Data/Shared/Readme.txt");
  // Waits for the hashing, so that the digest is listed while the file still exists. Removing it
  // earlier could leave the server with no such entry, and the request would be dropped
  // unanswered.
  FileSystem::SharedFiles();
  std::filesystem::remove(mFolder.Path() / "Data/Shared/Readme.txt");
  mClient.ExpectFile(hash);
  mServer.QueueFile(hash);

  std::vector<Message> sent = Frame(10000);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].subType, FileTransfer::eBegin);
  // The size field carries the marker instead of a size. No data or end follows, and the client
  // opens no transfer.
  EXPECT_EQ(sent[0].value, FileTransfer::kUnreadable);
  EXPECT_FALSE(mServer.HasOutgoing());
  EXPECT_TRUE(mClient.Incoming().empty());
  EXPECT_FALSE(Cached(hash));
  std::string log = Log();
  EXPECT_NE(log.find("Could not open for sending: "), std::string::npos);
  EXPECT_NE(log.find("Sender could not open: readme.txt:" + hash), std::string::npos);
}

// The server's manager was given no ExpectFile call, so it refuses the begin with -1. With no
// transfer opened, the data and end after it belong to an unknown id and return 0.
TEST_F(FileTransferTest, ServerNeverAcceptsFileDataFromAClient)
{
  // The client side sends a file the server never asked for.
  const std::string hash = Hash("Data/Shared/Readme.txt");
  FileTransferManager client;
  std::vector<PacketData> sent;
  // Copies the packets, so they can be replayed to the server after Update returns.
  client.SetSender([&sent](PacketData& packet) { sent.push_back(packet); });
  client.QueueFile(hash);
  int budget = 10000;
  client.Update(budget);
  ASSERT_EQ(sent.size(), 3u);
  for (PacketData& packet : sent)
    packet.mPosition = 1;
  EXPECT_EQ(mServer.Receive(sent[0]), -1);
  EXPECT_EQ(mServer.Receive(sent[1]), 0) << "data of an unknown transfer is ignored";
  EXPECT_EQ(mServer.Receive(sent[2]), 0);
  EXPECT_TRUE(mServer.Incoming().empty());
  EXPECT_FALSE(Cached(hash));
  EXPECT_NE(Log().find("Refused file that was not asked for: readme.txt:" + hash), std::string::npos);
}

namespace
{
// Writes the fields in the order a receiver reads them: id, stream size, name, digest. The values
// go in unchecked, so a case can announce a wrong size or digest.
PacketData Begin(int32_t id, int32_t size, const std::string& name, const std::string& hash)
{
  PacketData packet;
  packet.AddByte(FileTransfer::kMessageId);
  packet.AddByte(FileTransfer::eBegin);
  packet.AddInt(id);
  packet.AddInt(size);
  packet.AddString(name);
  packet.AddString(hash);
  return packet;
}

// Announces count bytes but adds only those that exist after from. With from at size - 3 and count
// equal to size, the message claims the whole stream and carries three bytes.
PacketData Data(int32_t id, int32_t count, const std::vector<uint8_t>& bytes, size_t from)
{
  PacketData packet;
  packet.AddByte(FileTransfer::kMessageId);
  packet.AddByte(FileTransfer::eData);
  packet.AddInt(id);
  packet.AddInt(count);
  // The inner min keeps the unsigned subtraction from wrapping when from lies past the end, and
  // the max keeps a negative count from turning into a huge one.
  size_t available = std::min(bytes.size() - std::min(from, bytes.size()), size_t(std::max(count, 0)));
  packet.AddBytes(bytes.data() + from, uint32_t(available));
  return packet;
}

PacketData End(int32_t id)
{
  PacketData packet;
  packet.AddByte(FileTransfer::kMessageId);
  packet.AddByte(FileTransfer::eEnd);
  packet.AddInt(id);
  return packet;
}
} // namespace

// Hand-made senders: every bad transfer is refused, logged and leaves nothing in the cache.
TEST_F(FileTransferTest, BadTransfersWriteNothing)
{
  // Every case is measured against this one small file: its digest, its stream and the size of
  // that stream.
  const std::string content = "the real file";
  const std::string hash = FileSystem::GenerateHashOfBytes(content);
  std::vector<uint8_t> stream;
  ZlibDeflate(content.data(), content.size(), stream, 5);
  const int32_t size = static_cast<int32_t>(stream.size());
  // A proper stream of other content. It inflates without error, so only the digest can give it
  // away.
  std::vector<uint8_t> wrong;
  const std::string other = "another file";
  ZlibDeflate(other.data(), other.size(), wrong, 5);
  // As long as the real stream, so the sizes agree and the fault shows only on inflating. The
  // parentheses matter: braces would make a vector of two elements.
  const std::vector<uint8_t> garbage(size, 0x55);
  // A stream of a few hundred kilobytes that inflates one byte past the largest file.
  const std::string bombBytes = ZeroStream(uint64_t(FileTransfer::kMaxSize) + 1);
  const std::vector<uint8_t> bomb(bombBytes.begin(), bombBytes.end());
  const int32_t bombSize = static_cast<int32_t>(bomb.size());

  struct Case
  {
    std::string label;
    // The receiver is told to expect this digest, so a bad one is refused for its form and not for
    // being unrequested.
    std::string announced; // digest in the begin message
    std::vector<PacketData> messages;
    // Text that must appear in the log during this case.
    std::string logged;
  };
  // The climbing prefix has nine characters and replaces the first nine of the digest, so the text
  // is still 40 long; the slash likewise replaces one character. The begin cut to 12 bytes keeps
  // its two leading bytes, both integers and two bytes of the strings, so the digest is lost.
  const std::vector<Case> cases = {
      {"digest with climbing parts",
       "..\\..\\..\\" + hash.substr(9),
       {Begin(1, size, "a", "..\\..\\..\\" + hash.substr(9)), Data(1, size, stream, 0), End(1)},
       "Refused file with a bad digest"},
      {"digest with slashes", hash.substr(0, 20) + "/" + hash.substr(21),
       {Begin(1, size, "a", hash.substr(0, 20) + "/" + hash.substr(21)), Data(1, size, stream, 0), End(1)},
       "Refused file with a bad digest"},
      {"digest too long", hash + "0", {Begin(1, size, "a", hash + "0"), Data(1, size, stream, 0), End(1)},
       "Refused file with a bad digest"},
      {"digest too short", hash.substr(1), {Begin(1, size, "a", hash.substr(1)), Data(1, size, stream, 0), End(1)},
       "Refused file with a bad digest"},
      {"bytes of another file", hash,
       {Begin(1, int32_t(wrong.size()), "a", hash), Data(1, int32_t(wrong.size()), wrong, 0), End(1)},
       "Received file does not match its digest: a:" + hash},
      {"stream that does not inflate", hash, {Begin(1, size, "a", hash), Data(1, size, garbage, 0), End(1)},
       "Could not inflate received file: a"},
      {"stream that inflates past the largest file", hash,
       {Begin(1, bombSize, "a", hash), Data(1, bombSize, bomb, 0), End(1)}, "Could not inflate received file: a"},
      {"piece larger than announced", hash,
       {Begin(1, size - 1, "a", hash), Data(1, size, stream, 0), End(1)},
       "File data past the announced size of a"},
      {"piece larger than its message", hash,
       {Begin(1, size, "a", hash), Data(1, size, stream, size - 3), End(1)},
       "Malformed file data for a"},
      {"empty piece", hash, {Begin(1, size, "a", hash), Data(1, 0, stream, 0), Data(1, size, stream, 0), End(1)},
       "Malformed file data for a"},
      {"end before all bytes", hash, {Begin(1, size, "a", hash), Data(1, size - 1, stream, 0), End(1)},
       "Transfer ended short: a"},
      {"size above the limit", hash,
       {Begin(1, FileTransfer::kMaxSize + 1, "a", hash), Data(1, size, stream, 0), End(1)},
       "Refused file with a bad size"},
      {"negative size", hash, {Begin(1, -5, "a", hash), Data(1, size, stream, 0), End(1)},
       "Refused file with a bad size"},
      {"truncated begin", hash, {PacketData(Begin(1, size, "a", hash).mData.data(), 12), Data(1, size, stream, 0), End(1)},
       "Malformed file begin message"},
  };
  for (const Case& test : cases)
  {
    SCOPED_TRACE(test.label);
    // Several cases log the same text, so the search below starts where this case began.
    size_t logged = Log().size();
    // A new manager each time, since the cases reuse id 1 and must not inherit a transfer.
    FileTransferManager client;
    client.ExpectFile(test.announced);
    // A copy, because the cases are const and reading moves the position.
    for (PacketData message : test.messages)
    {
      message.mPosition = 1;
      // The result is not checked, as the message that gets refused differs from case to case.
      client.Receive(message);
    }
    EXPECT_TRUE(client.Incoming().empty());
    EXPECT_FALSE(Cached(hash));
    // Also catches a file stored under some other name. The folder may not exist yet, and is_empty
    // would throw on a missing path, so existence is tested first.
    EXPECT_TRUE(!std::filesystem::exists(mFolder.Path() / "Data/cache") ||
                std::filesystem::is_empty(mFolder.Path() / "Data/cache"));
    EXPECT_NE(Log().find(test.logged, logged), std::string::npos);
  }

  // The same transfer done right is stored.
  FileTransferManager client;
  client.ExpectFile(hash);
  // Two pieces, the second starting at offset 5 where the first stopped. This shows that the
  // hand-made messages are valid in themselves, so the refusals above come from what each case
  // changed.
  for (PacketData message : {Begin(1, size, "a", hash), Data(1, 5, stream, 0), Data(1, size - 5, stream, 5), End(1)})
  {
    message.mPosition = 1;
    EXPECT_EQ(client.Receive(message), 0);
  }
  EXPECT_EQ(mFolder.Read(CacheFile(hash)), content);
}

TEST_F(FileTransferTest, TransferCutOffMidwayIsLoggedAndNotStored)
{
  const std::string hash = Hash("Data/Shared/Models/Big.tkel");
  {
    // Lives in an inner scope so that it is destroyed while the log is still open; the cut-off is
    // logged when the manager goes away with a transfer unfinished.
    FileTransferManager client;
    client.ExpectFile(hash);
    mServer.QueueFile(hash);
    mSent.clear();
    int budget = 10000;
    // Called directly because Frame would hand the messages to mClient.
    mServer.Update(budget);
    for (Message& message : mSent)
      client.Receive(message.packet);
    ASSERT_EQ(client.Incoming().size(), 1u);
  }
  EXPECT_FALSE(Cached(hash));
  EXPECT_NE(Log().find("Transfer cut off: models\\big.tkel:" + hash), std::string::npos);
}

TEST_F(FileTransferTest, MessagesForUnknownTransfersAreIgnored)
{
  std::vector<uint8_t> bytes(10, 1);
  // No begin was received for id 77. Such messages return 0, unlike a refused begin, which returns
  // -1.
  for (PacketData message : {Data(77, 10, bytes, 0), End(77)})
  {
    message.mPosition = 1;
    EXPECT_EQ(mClient.Receive(message), 0);
  }
  PacketData unknown;
  unknown.AddByte(FileTransfer::kMessageId);
  // A sub type the receiver does not handle is passed over in the same way.
  unknown.AddByte(9);
  unknown.mPosition = 1;
  EXPECT_EQ(mClient.Receive(unknown), 0);
  EXPECT_TRUE(mClient.Incoming().empty());
}

TEST_F(FileTransferTest, SecondOfferOfARequestedFileIsRefused)
{
  const std::string content = "once";
  const std::string hash = FileSystem::GenerateHashOfBytes(content);
  std::vector<uint8_t> stream;
  ZlibDeflate(content.data(), content.size(), stream, 5);
  // One call allows one transfer. The first begin uses it up, so the second is refused although
  // only its id differs, and the transfer already open stays.
  mClient.ExpectFile(hash);
  PacketData first = Begin(1, int32_t(stream.size()), "a", hash);
  PacketData second = Begin(2, int32_t(stream.size()), "a", hash);
  first.mPosition = second.mPosition = 1;
  EXPECT_EQ(mClient.Receive(first), 0);
  EXPECT_EQ(mClient.Receive(second), -1);
  EXPECT_EQ(mClient.Incoming().size(), 1u);
}

} // namespace FileTransferManagerTests
