/*
 * Moves files both ways over one connection. QueueFile, also reached through a peer's request
 * message, adds to mOutgoing, and Update pushes those transfers through mSend within a byte
 * budget. Receive dispatches the peer's messages: a begin message uses up an entry of mExpected
 * and opens a transfer in mIncoming, data messages append to it, and the end message takes it out
 * for StoreFile. ExpectFile must therefore run before the begin message arrives.
 */
#include "Shared/FileSystem/FileTransferManager.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "Platform/Files/AtomicFile.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"

FileTransferManager::FileTransferManager() = default;

FileTransferManager::~FileTransferManager()
{
  Clear();
}

void FileTransferManager::SetConnection(NetConnection* connection)
{
  if (!connection)
  {
    // Update tests for an empty mSend; a lambda around a null connection would count as set.
    mSend = nullptr;
    return;
  }
  // The raw pointer stays in mSend, which Clear keeps, so the connection must outlive it or be
  // replaced here first.
  mSend = [connection](PacketData& packet) { packet.Send(connection); };
}

void FileTransferManager::SetSender(FileTransfer::SendFunction send)
{
  mSend = std::move(send);
}

void FileTransferManager::Clear()
{
  for (const std::unique_ptr<FileTransfer>& transfer : mIncoming)
    LOG_WARNING("Transfer cut off: " + transfer->Name() + ":" + transfer->Hash());
  mIncoming.clear();
  // Only outgoing ids come from mIDs; the peer chose the incoming ones.
  for (const std::unique_ptr<FileTransfer>& transfer : mOutgoing)
    mIDs.ReleaseID(transfer->Id());
  mOutgoing.clear();
  mExpected.clear();
  mQueued = false;
}

void FileTransferManager::QueueFile(const std::string& hash)
{
  std::string name = FileSystem::FindLocalFileByHash(hash);
  if (name.empty())
    return;
  // A peer asking for the same file many times gets it once.
  for (const std::unique_ptr<FileTransfer>& transfer : mOutgoing)
    if (transfer->Hash() == hash)
      return;
  mOutgoing.push_back(std::make_unique<FileTransfer>(mIDs.NewID(), name, hash));
  mQueued = true;
}

void FileTransferManager::ExpectFile(const std::string& hash)
{
  mExpected.insert(hash);
}

void FileTransferManager::Update(int& budget)
{
  // mQueued stays set here, so transfers queued before there is a sender still get their full pass
  // later.
  if (!mSend)
    return;
  size_t index = 0;
  while (index < mOutgoing.size())
  {
    FileTransfer& transfer = *mOutgoing[index];
    budget -= transfer.Send(budget, mSend);
    if (transfer.GetState() == FileTransfer::eFinished)
    {
      // The erase destroys the transfer, so its id is released first.
      mIDs.ReleaseID(transfer.Id());
      mOutgoing.erase(mOutgoing.begin() + static_cast<ptrdiff_t>(index));
      index = 0;
      continue;
    }
    // With a budget of 1000 and a head that sends 1000, the walk stops here, unless mQueued is
    // set: then it goes on with 0 left so that new transfers can announce themselves.
    if (budget < 1 && !mQueued)
      break;
    ++index;
  }
  mQueued = false;
}

int FileTransferManager::Receive(PacketData& packet)
{
  uint8_t subType = packet.GetByte();
  if (packet.IsBad())
    return -1;
  switch (subType)
  {
  case FileTransfer::eBegin:
    return ReceiveBegin(packet);
  case FileTransfer::eData:
    return ReceiveData(packet);
  case FileTransfer::eEnd:
    return ReceiveEnd(packet);
  case FileTransfer::eRequest:
    return ReceiveRequest(packet);
  default:
    return 0;
  }
}

int FileTransferManager::ReceiveBegin(PacketData& packet)
{
  int32_t id = packet.GetInt();
  int32_t size = packet.GetInt();
  std::string name = packet.GetString();
  std::string hash = packet.GetString();
  if (packet.IsBad())
  {
    LOG_ERROR("Malformed file begin message");
    return -1;
  }
  // The digest becomes a file name in StoreFile, so its form is checked first.
  if (!FileSystem::IsDigestText(hash))
  {
    LOG_ERROR("Refused file with a bad digest: " + name);
    return -1;
  }
  // Erasing uses up the request even when a later check refuses the file; another begin message
  // needs another ExpectFile.
  if (mExpected.erase(hash) == 0)
  {
    LOG_ERROR("Refused file that was not asked for: " + name + ":" + hash);
    return -1;
  }
  // The peer's answer that it has no readable file opens no transfer, but is not a refusal: 0, not
  // -1.
  if (size == FileTransfer::kUnreadable)
  {
    LOG_ERROR("Sender could not open: " + name + ":" + hash);
    return 0;
  }
  if (size < 0 || size > FileTransfer::kMaxSize || FindIncoming(id) != mIncoming.end())
  {
    LOG_ERROR("Refused file with a bad size or a duplicate id: " + name + ":" + hash);
    return -1;
  }
  mIncoming.push_back(std::make_unique<FileTransfer>(id, size, name, hash));
  return 0;
}

int FileTransferManager::ReceiveData(PacketData& packet)
{
  int32_t id = packet.GetInt();
  if (packet.IsBad())
    return -1;
  auto transfer = FindIncoming(id);
  if (transfer == mIncoming.end())
    return 0;
  int32_t count = packet.GetInt();
  // The sign is tested before the cast. With 10 bytes remaining, a count of 10 passes and 11 drops
  // the transfer.
  if (packet.IsBad() || count < 1 || uint32_t(count) > packet.Remaining())
  {
    LOG_ERROR("Malformed file data for " + (*transfer)->Name());
    mIncoming.erase(transfer);
    return -1;
  }
  const uint8_t* bytes = packet.mData.data() + packet.mPosition;
  packet.mPosition += uint32_t(count);
  if (!(*transfer)->Append(bytes, count))
  {
    LOG_ERROR("File data past the announced size of " + (*transfer)->Name());
    mIncoming.erase(transfer);
    return -1;
  }
  return 0;
}

int FileTransferManager::ReceiveEnd(PacketData& packet)
{
  int32_t id = packet.GetInt();
  if (packet.IsBad())
    return -1;
  auto transfer = FindIncoming(id);
  if (transfer == mIncoming.end())
    return 0;
  // Taking ownership first frees the id in mIncoming and lets the transfer end with this call,
  // whether or not StoreFile succeeds.
  std::unique_ptr<FileTransfer> done = std::move(*transfer);
  mIncoming.erase(transfer);
  LOG_INFO("Received: " + done->Name() + ":" + done->Hash());
  StoreFile(*done);
  return 0;
}

int FileTransferManager::ReceiveRequest(PacketData& packet)
{
  std::string hash = packet.GetString();
  if (packet.IsBad())
    return -1;
  QueueFile(hash);
  return 0;
}

void FileTransferManager::StoreFile(const FileTransfer& transfer)
{
  std::vector<uint8_t> bytes;
  if (!transfer.Inflate(bytes))
    return;
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The digest covers the inflated bytes, and nothing reaches the disk before it matches.
  if (FileSystem::GenerateHashOfBytes(text) != transfer.Hash())
  {
    LOG_ERROR("Received file does not match its digest: " + transfer.Name() + ":" + transfer.Hash());
    return;
  }
  std::string folder = FileSystem::FolderPath(FileSystem::eCacheFolder);
  std::string path = folder + transfer.Hash() + FileSystem::kCacheExtension;
  std::error_code error;
  // A folder that already exists is no error, and this form reports failure without throwing.
  std::filesystem::create_directories(folder, error);
  if (error || !WriteFileAtomically(path, text))
    LOG_ERROR("Could not open for saving: " + path);
}

std::vector<std::unique_ptr<FileTransfer>>::iterator FileTransferManager::FindIncoming(int32_t id)
{
  return std::find_if(mIncoming.begin(), mIncoming.end(),
                      [id](const std::unique_ptr<FileTransfer>& transfer) { return transfer->Id() == id; });
}
