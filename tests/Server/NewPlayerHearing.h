#pragma once
// What a new player's messages said, in the order they came: the world map, where the player was
// first placed, and whether every NPC movement, death, animation and removal named an NPC the
// player had been told of and not told was removed (the game client can do nothing with the
// others but complain).

#include "Support/HeadlessClient.h"

#include "Shared/Protocol/NPCMessages.h"
#include "Shared/Protocol/UserMessages.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace NewPlayerHearing
{

struct Heard
{
  std::optional<UserMessages::WorldMapView> mMap;
  std::optional<Fpt3> mFirstPlace;
  size_t mMoveRecords = 0;
  // The NPCs heard moving that the player had been told of.
  std::set<uint32_t> mMoved;
  // "move 12", "removal 3": the updates for NPCs the player did not know.
  std::vector<std::string> mUnknown;

  std::string UnknownText() const
  {
    std::string text;
    for (const std::string& update : mUnknown)
      text += update + "; ";
    return text;
  }
};

inline PacketData Reader(const std::vector<uint8_t>& bytes)
{
  PacketData message(bytes.data(), uint32_t(bytes.size()));
  message.mPosition = 2;
  return message;
}

inline void HearNPCMessage(const std::vector<uint8_t>& bytes, std::set<uint32_t>& known, Heard& heard)
{
  PacketData message = Reader(bytes);
  auto check = [&](const char* kind, uint32_t id) {
    if (known.count(id) == 0)
      heard.mUnknown.push_back(std::string(kind) + " " + std::to_string(id));
  };
  if (bytes[1] == NPCMessages::eCreate)
  {
    NPCMessages::Create create;
    if (NPCMessages::Decode(message, create) == 0)
      known.insert(create.mID);
  }
  else if (bytes[1] == NPCMessages::eMove)
  {
    NPCMessages::Move move;
    if (NPCMessages::Decode(message, move) < 0)
      return;
    for (const NPCMessages::MoveRecord& record : move.mRecords)
    {
      ++heard.mMoveRecords;
      check("move", record.mID);
      if (known.count(record.mID) != 0)
        heard.mMoved.insert(record.mID);
    }
  }
  else if (bytes[1] == NPCMessages::eDeath)
  {
    NPCMessages::Death death;
    if (NPCMessages::Decode(message, death) == 0)
      check("death", death.mID);
  }
  else if (bytes[1] == NPCMessages::eAnimation)
  {
    NPCMessages::Animation animation;
    if (NPCMessages::Decode(message, animation) == 0)
      check("animation", animation.mID);
  }
  else if (bytes[1] == NPCMessages::eRemoval)
  {
    NPCMessages::Removal removal;
    if (NPCMessages::Decode(message, removal) == 0)
    {
      check("removal", removal.mID);
      known.erase(removal.mID);
    }
  }
}

inline Heard Listen(const HeadlessClient& client)
{
  Heard heard;
  std::set<uint32_t> known;
  for (const std::vector<uint8_t>& bytes : client.Messages())
  {
    if (bytes.size() < 2)
      continue;
    if (bytes[0] == UserMessages::eGameInfo && bytes[1] == UserMessages::eWorldMap)
    {
      PacketData message = Reader(bytes);
      UserMessages::WorldMapView map;
      map.mGridWidth = message.GetInt();
      map.mGridHeight = message.GetInt();
      map.mBoundsMax = message.GetFpt3();
      map.mBoundsMin = message.GetFpt3();
      heard.mMap = map;
    }
    else if (bytes[0] == UserMessages::ePlayerStatus && bytes[1] == UserMessages::ePositionCorrection &&
             !heard.mFirstPlace)
      heard.mFirstPlace = Reader(bytes).GetFpt3();
    else if (bytes[0] == NPCMessages::kNPCMessage)
      HearNPCMessage(bytes, known, heard);
  }
  return heard;
}

// How far the place lies inside the map's edge on x and y (negative: beyond it).
inline float DistanceToEdge(const UserMessages::WorldMapView& map, Fpt3 place)
{
  return std::min({place.mX - map.mBoundsMin.mX, map.mBoundsMax.mX - place.mX, place.mY - map.mBoundsMin.mY,
                   map.mBoundsMax.mY - place.mY});
}

} // namespace NewPlayerHearing
