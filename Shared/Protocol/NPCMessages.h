#pragma once
// The NPC messages the server sends (id 8, and the 3-D sound of id 9 that NPCs make). Byte 0 is
// the id, byte 1 the sub-type; values little-endian; clocks are the low 32 bits of the server's
// game clock in milliseconds.
//   8/0 create: int32 clock, uint32 id, uint32 type, Fpt3 position, Fpt3 velocity, float heading,
//       float scale, uint8 alive, int32 reserved (0), int32 animation index, float animation
//       time, float animation speed, uint8 animation loops.
//   8/1 move: int32 clock, int32 n, then n 36-byte records (uint32 id, Fpt3 position, float
//       heading, Fpt3 velocity, uint32 flags).
//   8/2 death: uint32 id, NUL-terminated name of the death animation.
//   8/3 removal: uint32 id, int32 gore (1 destroyed by damage, 0 removed after lying dead).
//   8/4 animation: uint32 id, int32 animation index, float time, float speed, uint8 loops.
//
// Encoders build a fresh message; decoders read from just after the sub-type byte and return 0,
// or -1 with the reader marked bad. Any thread.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/PacketData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NPCMessages
{
constexpr uint8_t kNPCMessage = 8;
enum Sub : uint8_t
{
  eCreate = 0,
  eMove = 1,
  eDeath = 2,
  eRemoval = 3,
  eAnimation = 4,
};
constexpr uint32_t kMoveRecordSize = 36;
// The move header: id, sub-type, clock, count.
constexpr uint32_t kMoveHeaderSize = 10;

// Bits of a move record's flags.
enum Flag : uint32_t
{
  eHasMeat = 1, // the type yields meat when butchered
  eHasSkin = 2, // the type yields a skin
};

struct AnimationState
{
  int32_t mIndex = -1;
  float mTime = 0.0f;
  float mSpeed = 1.0f;
  bool mLoops = true;
};

struct Create
{
  int32_t mClock = 0;
  uint32_t mID = 0;
  uint32_t mType = 0;
  Fpt3 mPosition;
  Fpt3 mVelocity;
  float mHeading = 0.0f;
  float mScale = 1.0f;
  bool mAlive = true;
  int32_t mReserved = 0;
  AnimationState mAnimation;
};

struct MoveRecord
{
  uint32_t mID = 0;
  Fpt3 mPosition;
  float mHeading = 0.0f;
  Fpt3 mVelocity;
  uint32_t mFlags = 0;
};

struct Move
{
  int32_t mClock = 0;
  std::vector<MoveRecord> mRecords;
};

struct Death
{
  uint32_t mID = 0;
  std::string mAnimation;
};

struct Removal
{
  uint32_t mID = 0;
  int32_t mGore = 0;
};

struct Animation
{
  uint32_t mID = 0;
  AnimationState mState;
};

PacketData Encode(const Create& message);
// The move header with a count of 0; records are appended with AddMoveRecord, which counts them.
PacketData MoveHeader(int32_t clock);
void AddMoveRecord(PacketData& message, const MoveRecord& record);
// A record as AddMoveRecord wrote it (kMoveRecordSize bytes), encoded once for many messages.
void AddEncodedMoveRecord(PacketData& message, const uint8_t* record);
PacketData Encode(const Death& message);
PacketData Encode(const Removal& message);
PacketData Encode(const Animation& message);

int Decode(PacketData& message, Create& out);
// The count is checked against the bytes that remain before anything is allocated.
int Decode(PacketData& message, Move& out);
int Decode(PacketData& message, Death& out);
int Decode(PacketData& message, Removal& out);
int Decode(PacketData& message, Animation& out);
} // namespace NPCMessages
