// The save comparison of scripts/play-journey: the world save written when the game was left,
// and the one written after the game was continued and left again at once without acting.
//   JourneySave <first save> <second save>
// Both saves are split into their sections with the server's own readers (Support/SaveSections.h)
// and compared section by section. Nothing changed the world between them, so every section must
// be byte-identical but for the values that move while a game merely runs, which are named and
// compared apart:
//   the time of day (world map) moves forward, by less than half a day;
//   each player's play time (users: the lifetime and the round statistics) grows, and a
//   statistics round that ended between the saves takes the first save's round as its last;
//   each player's place moves by less than half a unit (its body settles on the ground), and
//   its health stays within its range (it heals or starves);
//   the water in the terrain flows (levels 1 to 4 rise and fall, air fills and drains): every cell
//   of solid ground must be as it was.
// Prints one line per section; exit 0 when all are identical and the moving values moved as they
// may, 1 when not, 2 when a save cannot be read.
//   JourneySave inventories <save>
// prints what each player of the save carries, a line a player (sorted): the weapons' type ids,
// the ammunition stacks as type/sub-type x count and the item stacks as kind/id x amount, each
// list sorted; exit 2 when the save cannot be read.
#include "Support/SaveSections.h"

#include "Server/Players/Player.h"
#include "Server/Combat/WorldRayCast.h"
#include "Shared/World/VoxelChunk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// A player's body settles on the ground by less than this (units) while the game runs; leaving
// the game never lifts a player that did not move.
constexpr float kSettling = 0.5f;

// What setting the moving values apart found: the values that moved, and the faults among them.
struct Moved
{
  std::vector<std::string> mValues;
  std::vector<std::string> mFaults;
};

std::string Number(double value)
{
  char text[32];
  std::snprintf(text, sizeof(text), "%.3f", value);
  return text;
}

// The bytes from the given offset on, at most a window's worth, in hex.
std::string HexFrom(const Bytes& bytes, size_t at)
{
  constexpr size_t kWindow = 16;
  std::string text;
  for (size_t i = at; i < bytes.size() && i < at + kWindow; ++i)
  {
    char byte[4];
    std::snprintf(byte, sizeof(byte), "%02x", bytes[i]);
    text += (text.empty() ? "" : " ") + std::string(byte);
  }
  return text.empty() ? "(end)" : text;
}

std::string FirstDifference(const Bytes& before, const Bytes& after)
{
  size_t at = std::mismatch(before.begin(), before.end(), after.begin(), after.end()).first - before.begin();
  return "differs from byte " + std::to_string(at) + " on (" + std::to_string(before.size()) + " bytes, then " +
         std::to_string(after.size()) + "): " + HexFrom(before, at) + " -> " + HexFrom(after, at);
}

// The world map section starts with the time of day, a float fraction of the day.
void SetTimeOfDayApart(Bytes& before, Bytes& after, Moved& moved)
{
  if (before.size() < sizeof(float) || after.size() < sizeof(float))
    return;
  float was = 0.0f, now = 0.0f;
  std::memcpy(&was, before.data(), sizeof(float));
  std::memcpy(&now, after.data(), sizeof(float));
  if (now == was)
    return;
  float forward = now - was;
  if (forward < 0.0f)
    forward += 1.0f;
  moved.mValues.push_back("the time of day " + Number(was) + " -> " + Number(now));
  if (!(forward < 0.5f))
    moved.mFaults.push_back("the time of day went back");
  std::copy(before.begin(), before.begin() + sizeof(float), after.begin());
}

bool SameApartFromPlayTime(const PlayerStatBlock& was, PlayerStatBlock now)
{
  now.mTimePlayed = was.mTimePlayed;
  return was.ToBytes() == now.ToBytes();
}

// One statistics block's play time, which only grows, set to the first save's.
void SetPlayTimeApart(const PlayerStatBlock& was, PlayerStatBlock& now, const std::string& name, Moved& moved)
{
  if (now.mTimePlayed == was.mTimePlayed)
    return;
  moved.mValues.push_back(name + " " + Number(was.mTimePlayed) + " s -> " + Number(now.mTimePlayed) + " s");
  if (now.mTimePlayed < was.mTimePlayed)
    moved.mFaults.push_back(name + " shrank");
  now.mTimePlayed = was.mTimePlayed;
}

std::string Place(Fpt3 place)
{
  return "(" + Number(place.mX) + ", " + Number(place.mY) + ", " + Number(place.mZ) + ")";
}

// The player's place, where its body settles on the ground, set to the first save's.
void SetPlaceApart(const Player& was, Player& now, const std::string& name, Moved& moved)
{
  const Fpt3 before = was.mModelView.mPos, after = now.mModelView.mPos;
  if (after == before)
    return;
  moved.mValues.push_back(name + " place " + Place(before) + " -> " + Place(after));
  const Fpt3 away = after - before;
  if (!(away.Dot(away) < kSettling * kSettling))
    moved.mFaults.push_back(name + " place moved by more than " + Number(kSettling) + " units");
  now.mModelView.mPos = before;
}

// The player's health, which heals or starves while the game runs, set to the first save's.
void SetHealthApart(const Player& was, Player& now, const std::string& name, Moved& moved)
{
  if (now.mHealth == was.mHealth)
    return;
  moved.mValues.push_back(name + " health " + Number(was.mHealth) + " -> " + Number(now.mHealth));
  if (!(now.mHealth >= 0.0f && now.mHealth <= Player::kMaxVital))
    moved.mFaults.push_back(name + " health is out of its range");
  now.mHealth = was.mHealth;
}

void SetPlayerApart(const Player& was, Player& now, Moved& moved)
{
  const std::string name = "player " + std::to_string(was.mAccountId) + "'s";
  SetPlaceApart(was, now, name, moved);
  SetHealthApart(was, now, name, moved);
  SetPlayTimeApart(was.mLifetimeStats, now.mLifetimeStats, name + " play time", moved);
  const bool roundEnded = !SameApartFromPlayTime(was.mRoundStats, now.mRoundStats) &&
                          SameApartFromPlayTime(was.mRoundStats, now.mLastRoundStats) &&
                          SameApartFromPlayTime(PlayerStatBlock(), now.mRoundStats);
  if (!roundEnded)
  {
    SetPlayTimeApart(was.mRoundStats, now.mRoundStats, name + " play time this round", moved);
    return;
  }
  moved.mValues.push_back(name + " statistics round ended");
  SetPlayTimeApart(was.mRoundStats, now.mLastRoundStats, name + " play time last round", moved);
  now.mRoundStats = was.mRoundStats;
  now.mLastRoundStats = was.mLastRoundStats;
}

Bytes Written(const UserManager& users)
{
  PacketData section;
  users.SaveUsers(section);
  return Bytes(section.mData.begin(), section.mData.end());
}

// The users section read into two managers, the play times of the second save's players set to
// the first's, and both written again.
void SetPlayTimesApart(Bytes& before, Bytes& after, Moved& moved)
{
  SettingsFile settings;
  UserManager first(settings, "", false);
  PacketData was(before.data(), uint32_t(before.size()));
  if (first.LoadUsers(was, SaveTranslation()) < 0)
    return;
  // A manager made later takes the inventory ids over: the second save's items keep their ids.
  UserManager second(settings, "", false);
  PacketData now(after.data(), uint32_t(after.size()));
  if (second.LoadUsers(now, SaveTranslation()) < 0)
    return;
  const auto& wasPlayers = first.GetPlayers();
  const auto& nowPlayers = second.GetPlayers();
  for (size_t i = 0; i < std::min(wasPlayers.size(), nowPlayers.size()); ++i)
    if (wasPlayers[i]->mAccountId == nowPlayers[i]->mAccountId)
      SetPlayerApart(*wasPlayers[i], *nowPlayers[i], moved);
  before = Written(first);
  after = Written(second);
}

// The terrain section: a header (guard extent, root level, chunk count), then one record a chunk
// (its centre and its voxels).
struct Terrain
{
  static constexpr uint32_t kHeaderBytes = 12;
  using Centre = std::tuple<int32_t, int32_t, int32_t>;

  bool mRead = false;
  Bytes mHeader;
  std::map<Centre, Bytes> mChunks;

  explicit Terrain(const Bytes& section)
  {
    if (section.size() < kHeaderBytes)
      return;
    mHeader.assign(section.begin(), section.begin() + kHeaderBytes);
    PacketData data(section.data(), uint32_t(section.size()));
    data.mPosition = kHeaderBytes;
    VoxelChunk chunk;
    while (data.Remaining() > 0)
    {
      Centre centre;
      std::get<0>(centre) = data.GetInt();
      std::get<1>(centre) = data.GetInt();
      std::get<2>(centre) = data.GetInt();
      const uint32_t start = data.mPosition;
      if (data.IsBad() || chunk.Read(data) < 0)
        return;
      mChunks[centre] = Bytes(section.begin() + start, section.begin() + data.mPosition);
    }
    mRead = true;
  }
};

bool IsWaterOrAir(uint32_t voxel)
{
  return voxel <= WorldRayCast::kLastWater;
}

// The cells of one chunk whose water changed; -1 when solid ground changed.
int WaterFlowed(const Bytes& was, const Bytes& now)
{
  VoxelChunk before, after;
  PacketData wasData(was.data(), uint32_t(was.size())), nowData(now.data(), uint32_t(now.size()));
  if (before.Read(wasData) < 0 || after.Read(nowData) < 0)
    return -1;
  int flowed = 0;
  for (int x = 0; x < VoxelChunk::kEdge; ++x)
    for (int y = 0; y < VoxelChunk::kEdge; ++y)
      for (int z = 0; z < VoxelChunk::kEdge; ++z)
      {
        const uint32_t a = before.Get(x, y, z), b = after.Get(x, y, z);
        if (a == b)
          continue;
        if (!IsWaterOrAir(a) || !IsWaterOrAir(b))
          return -1;
        ++flowed;
      }
  return flowed;
}

// The water that flowed between the saves, set to the first save's: the same chunks, each the
// same but for cells of water or air.
void SetWaterApart(Bytes& before, Bytes& after, Moved& moved)
{
  const Terrain was(before), now(after);
  if (!was.mRead || !now.mRead || was.mHeader != now.mHeader || was.mChunks.size() != now.mChunks.size())
    return;
  int flowed = 0;
  for (const auto& [centre, bytes] : was.mChunks)
  {
    auto kept = now.mChunks.find(centre);
    if (kept == now.mChunks.end())
      return;
    if (kept->second == bytes)
      continue;
    const int cells = WaterFlowed(bytes, kept->second);
    if (cells < 0)
      return;
    flowed += cells;
  }
  moved.mValues.push_back(std::to_string(flowed) + " cells of water that flowed");
  after = before;
}

// One section's line; false when it differs or a moving value moved as it may not.
bool CompareSection(SaveState::Section section, Bytes before, Bytes after)
{
  const char* name = SaveSections::kNames[section];
  if (before == after)
  {
    std::printf("%s: identical\n", name);
    return true;
  }
  Moved moved;
  if (section == SaveState::eWorldMapSection)
    SetTimeOfDayApart(before, after, moved);
  else if (section == SaveState::eUsersSection)
    SetPlayTimesApart(before, after, moved);
  else if (section == SaveState::eVoxelSection)
    SetWaterApart(before, after, moved);
  std::string values;
  for (const std::string& value : moved.mValues)
    values += (values.empty() ? "" : "; ") + value;
  if (before != after)
  {
    std::printf("%s: %s%s\n", name, FirstDifference(before, after).c_str(),
                values.empty() ? "" : (", besides " + values).c_str());
    return false;
  }
  std::printf("%s: identical apart from %s\n", name, values.c_str());
  for (const std::string& fault : moved.mFaults)
    std::printf("%s: %s\n", name, fault.c_str());
  return moved.mFaults.empty();
}

// A player's possessions, each list sorted.
std::string Carried(const Player& player)
{
  std::vector<std::string> weapons, ammunition, items;
  for (const WeaponObject& weapon : player.mWeapons)
    weapons.push_back(std::to_string(weapon.mTypeID.mID));
  for (const AmmoObject& stack : player.mAmmoStacks)
    ammunition.push_back(std::to_string(stack.GetAmmo().mType) + "/" + std::to_string(stack.GetAmmo().mSubType) +
                         " x " + std::to_string(stack.mCount));
  for (const InventoryObject& item : player.mItems)
    items.push_back(std::to_string(item.mTypeID.mType) + "/" + std::to_string(item.mTypeID.mID) + " x " +
                    Number(item.mCount));
  std::string line;
  for (auto [name, list] : {std::pair{"weapons", &weapons}, {"ammunition", &ammunition}, {"items", &items}})
  {
    std::sort(list->begin(), list->end());
    line += std::string(line.empty() ? "" : "; ") + name + ":";
    for (const std::string& entry : *list)
      line += " " + entry;
  }
  return line;
}

int PrintInventories(const char* file)
{
  const SaveSections save(file);
  SettingsFile settings;
  UserManager users(settings, "", false);
  const Bytes section = save.IsRead() ? save.Bytes(SaveState::eUsersSection) : Bytes();
  PacketData data(section.data(), uint32_t(section.size()));
  if (!save.IsRead() || users.LoadUsers(data, SaveTranslation()) < 0)
  {
    std::printf("%s: not a whole world save\n", file);
    return 2;
  }
  std::vector<std::string> lines;
  for (const std::unique_ptr<Player>& player : users.GetPlayers())
    lines.push_back(Carried(*player));
  std::sort(lines.begin(), lines.end());
  for (const std::string& line : lines)
    std::printf("%s\n", line.c_str());
  return 0;
}
} // namespace

int main(int argc, char** argv)
{
  if (argc == 3 && std::strcmp(argv[1], "inventories") == 0)
    return PrintInventories(argv[2]);
  if (argc != 3)
  {
    std::fprintf(stderr, "usage: JourneySave <first save> <second save> | JourneySave inventories <save>\n");
    return 2;
  }
  const SaveSections first(argv[1]), second(argv[2]);
  for (const auto& [save, file] : {std::pair{&first, argv[1]}, std::pair{&second, argv[2]}})
    if (!save->IsRead())
    {
      std::printf("%s: not a whole world save\n", file);
      return 2;
    }
  bool same = true;
  for (int section = 0; section < SaveState::eSectionCount; ++section)
    same = CompareSection(SaveState::Section(section), first.Bytes(SaveState::Section(section)),
                          second.Bytes(SaveState::Section(section))) &&
           same;
  return same ? 0 : 1;
}
