/*
 * Carries one file as a compressed stream in pieces sized by the caller. On the sending side the
 * constructor loads and compresses the file at once, and repeated calls of Send move the state
 * from loaded through sending to finished, with mPosition marking how much of mData is out. On the
 * receiving side Append fills mData in the same order, and Inflate unpacks it once mPosition has
 * reached mSize. Messages leave through the send function the caller passes in.
 */
#include "Shared/FileSystem/FileTransfer.h"

#include <algorithm>

#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/Compressor.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"

namespace
{
constexpr int kCompressionLevel = 5;
// Pieces are appended without reallocation up to this; larger streams grow as they come, so an
// announced size alone never makes the receiver allocate much.
constexpr int32_t kMaxReserve = 16 << 20;

PacketData StartMessage(FileTransfer::SubType subType, int32_t id)
{
  PacketData packet;
  packet.AddByte(FileTransfer::kMessageId);
  packet.AddByte(subType);
  packet.AddInt(id);
  return packet;
}
} // namespace

FileTransfer::FileTransfer(int32_t id, const std::string& name, const std::string& hash)
    : mState(eLoaded), mId(id), mName(name), mHash(hash)
{
  LoadFile();
}

FileTransfer::FileTransfer(int32_t id, int32_t size, const std::string& name, const std::string& hash)
    : mState(eReceiving), mSize(size), mId(id), mName(name), mHash(hash)
{
}

void FileTransfer::LoadFile()
{
  // Failure is assumed first: each early return below then leaves the size that announces an
  // unreadable file.
  mSize = kUnreadable;
  std::string path;
  if (!FileSystem::ResolveInFolder(FileSystem::eSharedFolder, mName, path))
    return;
  PacketData file;
  if (ReadFileToBuffer(file, path) != 0)
  {
    LOG_ERROR("Could not open for sending: " + path);
    return;
  }
  if (file.Size() > uint32_t(kMaxSize))
  {
    LOG_ERROR("Too large for sending: " + path);
    return;
  }
  // The stream is checked as well because data that does not compress can come out slightly larger
  // than it went in.
  if (ZlibDeflate(file.mData.data(), file.Size(), mData, kCompressionLevel) != 0 || mData.size() > size_t(kMaxSize))
  {
    LOG_ERROR("Could not compress for sending: " + path);
    mData.clear();
    return;
  }
  mSize = static_cast<int32_t>(mData.size());
}

void FileTransfer::SendBegin(const SendFunction& send) const
{
  PacketData packet = StartMessage(eBegin, mId);
  packet.AddInt(mSize);
  packet.AddString(mName);
  packet.AddString(mHash);
  send(packet);
}

int FileTransfer::Send(int budget, const SendFunction& send)
{
  if (mState == eLoaded)
  {
    SendBegin(send);
    // The begin message tells the receiver that this file will not come.
    mState = mSize == kUnreadable ? eFinished : eSending;
  }
  if (mState != eSending || budget < 1)
    return 0;
  // With a budget of 1000 and a stream of 2500 bytes, three calls send 1000, 1000 and 500; the
  // third also sends the end message.
  int count = std::min<int64_t>(budget, int64_t(mSize) - mPosition);
  if (count > 0)
  {
    PacketData packet = StartMessage(eData, mId);
    packet.AddInt(count);
    packet.AddBytes(mData.data() + mPosition, uint32_t(count));
    send(packet);
    mPosition += uint32_t(count);
  }
  if (mPosition == uint32_t(mSize))
  {
    PacketData packet = StartMessage(eEnd, mId);
    send(packet);
    mState = eFinished;
  }
  return std::max(count, 0);
}

bool FileTransfer::Append(const uint8_t* bytes, int32_t count)
{
  // Compared with the room left instead of adding count to the position, which could overflow.
  if (count < 1 || count > mSize - Position())
    return false;
  if (mData.empty())
    mData.reserve(std::min(mSize, kMaxReserve));
  mData.insert(mData.end(), bytes, bytes + count);
  mPosition += uint32_t(count);
  return true;
}

bool FileTransfer::Inflate(std::vector<uint8_t>& bytes) const
{
  bytes.clear();
  if (Position() != mSize)
  {
    LOG_ERROR("Transfer ended short: " + mName + " received " + std::to_string(mPosition) + " of " +
              std::to_string(mSize) + " bytes");
    return false;
  }
  // No bytes at all are not a valid zlib stream, so a size of 0 is taken as an empty file without
  // inflating.
  if (mSize == 0)
    return true;
  // The limit caps the unpacked size, since a small stream can expand to far more than was
  // received.
  if (ZlibInflate(mData.data(), mData.size(), bytes, size_t(kMaxSize)) != 0)
  {
    LOG_ERROR("Could not inflate received file: " + mName);
    return false;
  }
  return true;
}
