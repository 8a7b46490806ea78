#pragma once
// The file transfers of one connection: on the server one manager per user, on the client one
// for the game server. A client asks the server for the shared files it lacks (by digest); the
// server streams each in compressed pieces within a byte budget per frame; the client checks each
// file against its digest and stores it as "data\cache\<digest>.dat", where link resolution
// finds it.
//
// Only the side that asked for a file accepts it: the owner records every digest it requests
// with ExpectFile, and a begin message for any other digest is refused. A server never expects
// files, so it never accepts file data from a client. A file whose bytes do not hash to its
// digest, that passes its announced size or that is cut off is never written; the next join asks
// for it again.
//
// Main thread (client) or engine thread (server) only. QueueFile may wait for the hash thread.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Shared/FileSystem/FileTransfer.h"
#include "Shared/FileSystem/IDGenerator.h"

class NetConnection;

class FileTransferManager
{
public:
  FileTransferManager();
  // Incoming transfers still open are logged as cut off.
  ~FileTransferManager();

  // Where outgoing messages go: reliable ordered, high priority, channel 0. Nothing is sent
  // without a connection; null stops sending (transfers wait).
  void SetConnection(NetConnection* connection);
  // Where outgoing messages go, for tests that take the place of a connection.
  void SetSender(FileTransfer::SendFunction send);

  // Starts sending the local shared file with that digest. A digest without a local file, or
  // already on its way, is ignored without a reply.
  void QueueFile(const std::string& hash);
  // Records that the owner asked the peer for the file with that digest.
  void ExpectFile(const std::string& hash);
  // Advances the outgoing transfers by at most budget data bytes, head of the queue first, and
  // lowers budget by what was sent. A transfer queued since the last call announces itself even
  // when the budget is spent.
  void Update(int& budget);
  // Handles one message of id 14, positioned at its sub-type byte. -1, with a log line, when the
  // message is refused; messages for unknown transfers are ignored.
  int Receive(PacketData& packet);
  // Drops every transfer and request, as when the connection fails before the game starts.
  void Clear();

  bool HasOutgoing() const { return !mOutgoing.empty(); }
  // The files on their way in, oldest first, for progress displays.
  const std::vector<std::unique_ptr<FileTransfer>>& Incoming() const { return mIncoming; }

private:
  int ReceiveBegin(PacketData& packet);
  int ReceiveData(PacketData& packet);
  int ReceiveEnd(PacketData& packet);
  int ReceiveRequest(PacketData& packet);
  std::vector<std::unique_ptr<FileTransfer>>::iterator FindIncoming(int32_t id);
  void StoreFile(const FileTransfer& transfer);

  std::vector<std::unique_ptr<FileTransfer>> mOutgoing;
  IDGenerator mIDs;
  bool mQueued = false;
  std::vector<std::unique_ptr<FileTransfer>> mIncoming;
  std::set<std::string> mExpected;
  FileTransfer::SendFunction mSend;
};
