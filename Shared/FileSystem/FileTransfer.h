#pragma once
// One file on its way between two programs, kept by a FileTransferManager. The sender reads and
// compresses the whole file when it is queued and hands the zlib stream out in pieces; the
// receiver collects the pieces until the end message.
//
// Messages (id 14, byte 1 the sub-type; little-endian, strings NUL-terminated; reliable ordered,
// high priority, channel 0):
//   0 begin: int32 id; int32 size (length of the zlib stream; -1: the sender could not read the
//            file, nothing follows); name; digest
//   1 data:  int32 id; int32 n (above 0); the next n bytes of the zlib stream
//   2 end:   int32 id
//   3 request: digest of a shared file the sender should send
// Main thread (client) or engine thread (server) only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PacketData;

class FileTransfer
{
public:
  static constexpr uint8_t kMessageId = 14;
  enum SubType : uint8_t
  {
    eBegin = 0,
    eData = 1,
    eEnd = 2,
    eRequest = 3,
  };
  enum State
  {
    eReceiving = 0,
    eLoaded = 1,  // not yet announced
    eSending = 2, // announced
    eFinished = 3,
  };
  // The size a begin message gives for a file the sender could not read.
  static constexpr int32_t kUnreadable = -1;
  // The largest file, and the largest zlib stream, either side handles.
  static constexpr int32_t kMaxSize = 256 << 20;

  // Hands one finished message to the peer.
  using SendFunction = std::function<void(PacketData&)>;

  // An outgoing transfer: reads the shared file of that name and compresses it. A file that
  // cannot be read is logged ("Could not open for sending: <path>") and announced as unreadable.
  FileTransfer(int32_t id, const std::string& name, const std::string& hash);
  // An incoming transfer as its begin message announced it.
  FileTransfer(int32_t id, int32_t size, const std::string& name, const std::string& hash);

  // Sender: announces the transfer (whatever the budget), then sends up to budget bytes of the
  // stream and the end message once all of it is out. The data bytes sent by this call.
  int Send(int budget, const SendFunction& send);
  // Receiver: appends the next piece. False when it would pass the announced size.
  bool Append(const uint8_t* bytes, int32_t count);
  // Receiver: the file's bytes once all pieces are in. False, with a log line, when the stream
  // is short or does not inflate.
  bool Inflate(std::vector<uint8_t>& bytes) const;

  State GetState() const { return mState; }
  int32_t Id() const { return mId; }
  // The announced length of the stream and the bytes sent or received so far.
  int32_t Size() const { return mSize; }
  int32_t Position() const { return static_cast<int32_t>(mPosition); }
  const std::string& Name() const { return mName; }
  const std::string& Hash() const { return mHash; }

private:
  void SendBegin(const SendFunction& send) const;
  void LoadFile();

  State mState;
  uint32_t mPosition = 0;
  std::vector<uint8_t> mData;
  int32_t mSize = 0;
  int32_t mId;
  std::string mName;
  std::string mHash;
};
