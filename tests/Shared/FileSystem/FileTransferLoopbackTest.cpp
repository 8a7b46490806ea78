/*
 * Sends three shared files from a server to a client over loopback sockets, with both ends in one
 * process. Each Side joins a network, its connection and a FileTransferManager, and the test pumps
 * both sides in turn until the cache holds all files. A hook on sent messages records the size of
 * each data piece by frame, so the frame budget can be checked afterwards. Both sides share the
 * one global FileSystem, so the shared files and the cache lie below the same temporary folder.
 */
#include "Shared/FileSystem/FileTransferManager.h"

#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Network.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Support/TempFolder.h"
#include "Support/UdpLoopback.h"

#include <memory>

#include <gtest/gtest.h>

namespace
{
constexpr int kFrameBudget = 10000;

// Repeatable pseudo-random bytes. They come from the top of the state, because the low bits of
// such a generator repeat after a short period.
std::string NoiseBytes(size_t count, uint32_t seed)
{
  std::string bytes;
  for (size_t i = 0; i < count; ++i)
  {
    seed = seed * 1664525u + 1013904223u;
    bytes.push_back(static_cast<char>(seed >> 24));
  }
  return bytes;
}

// One side of the connection: a network, the transfer manager of its one connection, and the
// data-message sizes it sent in each frame.
struct Side
{
  Network mNetwork;
  NetConnection* mConnection = nullptr;
  FileTransferManager mTransfers;
  std::vector<std::vector<int32_t>> mFramePieces;

  // Port 0 lets the system pick a free port, which the client asks for later. EXPECT is used
  // because the ASSERT macros cannot return from a constructor.
  Side() { EXPECT_EQ(mNetwork.Init(SocketDescriptor{0, "127.0.0.1"}), 0); }

  // Serves both as the server's listener and as the client's connect callback. The bindings keep a
  // pointer to this Side, so it must stay in place while the connection is in use.
  void Adopt(NetConnection* connection)
  {
    mConnection = connection;
    connection->mReceive = Callback<int(PacketData&)>::Bind<&Side::Receive>(this);
    connection->mSendHook = Callback<void(const PacketData&, int, int)>::Bind<&Side::Sent>(this);
    mTransfers.SetConnection(connection);
  }
  int Receive(PacketData& message)
  {
    // Consumes the message id, as the manager expects to start at the sub type.
    if (message.GetByte() != FileTransfer::kMessageId)
      return -1;
    return mTransfers.Receive(message);
  }
  void Sent(const PacketData& message, int reliability, int priority)
  {
    // The hook is bound on both sides, so the client's requests are held to these values too.
    EXPECT_EQ(reliability, 3);
    EXPECT_EQ(priority, 1);
    PacketData copy = message;
    copy.mPosition = 0;
    copy.GetByte();
    if (copy.GetByte() != FileTransfer::eData)
      return;
    // Skips the transfer id; the next integer is the byte count.
    copy.GetInt();
    mFramePieces.back().push_back(copy.GetInt());
  }
  void Frame()
  {
    // Comes before Update, because Sent adds to the last entry and needs one to exist.
    mFramePieces.emplace_back();
    // Starts afresh each frame; what Update leaves over is not carried on.
    int budget = kFrameBudget;
    mTransfers.Update(budget);
    mNetwork.Calc();
  }
};
} // namespace

TEST(FileTransferLoopback, ThreeFilesCrossWithinTheFrameBudget)
{
  TempFolder folder;
  ASSERT_TRUE(ErrorLog::Open(folder.File("Test.log")));
  const std::vector<std::pair<std::string, std::string>> files = {
      {"Data/Shared/Models/Rock.tkel", NoiseBytes(24990, 3)},
      {"Data/Shared/Textures/Moss.dds", NoiseBytes(12000, 4)},
      {"Data/Shared/Scripts/Rules.as", std::string(30000, 'r')},
  };
  std::vector<std::string> hashes;
  for (const auto& [name, bytes] : files)
  {
    folder.Write(name, bytes);
    hashes.push_back(FileSystem::GenerateHashOfBytes(bytes));
  }
  FileSystem::Initialize(FileSystem::eServer, folder.Path().string() + "/");

  Side server;
  server.mNetwork.mListener = Callback<void(NetConnection*)>::Bind<&Side::Adopt>(&server);
  Side client;
  ASSERT_EQ(client.mNetwork.ConnectTo("127.0.0.1", server.mNetwork.GetPeer()->GetBoundPort(),
                                      Callback<void(NetConnection*)>::Bind<&Side::Adopt>(&client), {}),
            0);
  // Both sides must keep running, as connecting takes messages in both directions.
  ASSERT_TRUE(PumpUntil([&] { server.Frame(), client.Frame(); },
                        [&] { return server.mConnection && client.mConnection; }));

  // The client asks for the three files, the server streams them.
  for (const std::string& hash : hashes)
  {
    // Must precede the request: a manager refuses a file it was not told to expect.
    client.mTransfers.ExpectFile(hash);
    PacketData request;
    request.AddByte(FileTransfer::kMessageId);
    request.AddByte(FileTransfer::eRequest);
    request.AddString(hash);
    request.Send(client.mConnection);
  }
  std::string cache = FileSystem::FolderPath(FileSystem::eCacheFolder);
  // Drops the frames recorded while connecting.
  server.mFramePieces.clear();
  auto allCached = [&] {
    for (const std::string& hash : hashes)
      if (!std::filesystem::exists(cache + hash + ".dat"))
        return false;
    return true;
  };
  ASSERT_TRUE(PumpUntil([&] { server.Frame(), client.Frame(); }, allCached));
  for (size_t i = 0; i < files.size(); ++i)
  {
    // Made relative because the folder's Read takes names below its root.
    std::string path = std::filesystem::relative(cache + hashes[i] + ".dat", folder.Path()).string();
    // Compared inside EXPECT_TRUE so that a failure does not print thousands of bytes.
    EXPECT_TRUE(folder.Read(path) == files[i].second) << files[i].first;
  }

  // Every frame spends its whole budget in pieces of at most the budget until the data runs out.
  std::vector<int32_t> totals;
  for (const std::vector<int32_t>& pieces : server.mFramePieces)
  {
    int32_t total = 0;
    for (int32_t piece : pieces)
    {
      EXPECT_GT(piece, 0);
      total += piece;
    }
    // Leaves out frames without data, such as those before the requests arrive.
    if (total > 0)
      totals.push_back(total);
  }
  // The two noise files alone come to about 37000 bytes, which takes at least three frames of
  // 10000. The file of equal letters shrinks to very little.
  ASSERT_GE(totals.size(), 3u);
  // Stops before the last entry, which carries only what remains.
  for (size_t i = 0; i + 1 < totals.size(); ++i)
    EXPECT_EQ(totals[i], kFrameBudget);
  EXPECT_LE(totals.back(), kFrameBudget);
  EXPECT_FALSE(server.mTransfers.HasOutgoing());
  EXPECT_TRUE(client.mTransfers.Incoming().empty());
  std::string log = folder.Read("Test.log");
  EXPECT_NE(log.find("Received: models\\rock.tkel:" + hashes[0]), std::string::npos);
  EXPECT_NE(log.find("Received: textures\\moss.dds:" + hashes[1]), std::string::npos);
  EXPECT_NE(log.find("Received: scripts\\rules.as:" + hashes[2]), std::string::npos);
  FileSystem::Shutdown();
  ErrorLog::Close();
}
