// New single-player games of the default world, each started as the client's New Game starts one.
// In each, a headless player who is handed nothing digs at its spawn with the pickaxe it starts
// with, as the game client sends it (the pickaxe selected, edit mode on, the largest sphere the
// client digs with a full endurance, each at a spot within the edit pick's reach, only with
// endurance for it), until it holds the stone the first quest's recipe needs; it cuts the blocks
// by hand and the quest is completed. Each world places its spawn and its rocks anew. Each game is
// a test case of its own, so CTest runs them side by side.
#include "NewSinglePlayerGame.h"

#include "Shared/Content/QuestData.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/GameMessages.h"
#include "Shared/Protocol/PlayerMessages.h"
#include "Shared/Protocol/UserMessages.h"
#include "Shared/World/EditShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace FirstQuestProgramTests
{

namespace
{
constexpr int kGames = 10;
// The default world's Stone, the base mod's pickaxe and its first recipe, which cuts four Stone
// into Stone Blocks.
constexpr int32_t kStone = 5;
constexpr int32_t kPickaxe = 2;
constexpr int32_t kStoneBlocksRecipe = 0;
constexpr float kStoneNeeded = 4.0f;
// The game client's edit sizes: from 3 in steps of 0.2 (a sphere spans twice the size in units);
// it digs only when the dig's cells, at the server's "Player Mining Rate" of endurance each (the
// pickaxe's rate is 1), cost no more than the endurance held, 100 at most. The edit pick reaches
// this far from the eye.
constexpr float kEditSize = 9.8f;
constexpr float kEditSizeStep = 0.2f;
constexpr float kFullEndurance = 100.0f;
constexpr float kEditReach = 15.0f;
constexpr float kEyeHeight = 1.6f;
// Vitals messages that arrive after a dig with no answer before it: the dig was refused.
constexpr size_t kVitalsBeforeRefused = 5;

float CellEndurance()
{
  static const float rate = [] {
    SettingsFile settings;
    settings.LoadSettings(std::string(VOSTREL_SOURCE_DIR) + "/data/Server.cfg");
    return settings.GetFloat("Player Mining Rate");
  }();
  return rate;
}

// The cells a dig of the edit size at the centre covers that none of the earlier digs (their
// centres) covered: the most it can take, and so what the client asks endurance for.
int NewDigCells(Ipt3 centre, const std::vector<Ipt3>& earlier, float size = kEditSize)
{
  const float radius = size;
  int cells = 0;
  EditShape::ForEachShapeCell(EditShape::eSphere, EditShape::eCountSize, 2.0f * size, centre, Ipt3(), 2, [&](Ipt3 cell) {
    for (Ipt3 dug : earlier)
    {
      const Ipt3 d = cell - dug;
      if (float(d.mX) * float(d.mX) + float(d.mY) * float(d.mY) + float(d.mZ) * float(d.mZ) < radius * radius)
        return;
    }
    ++cells;
  });
  return cells;
}

float FullDigEndurance(float size)
{
  return float(NewDigCells(Ipt3(), {}, size)) * CellEndurance();
}

// A message's float at a byte offset.
float FloatAt(const std::vector<uint8_t>& bytes, size_t offset)
{
  float value = 0.0f;
  if (bytes.size() >= offset + 4)
    std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}
int32_t IntAt(const std::vector<uint8_t>& bytes, size_t offset)
{
  int32_t value = -1;
  if (bytes.size() >= offset + 4)
    std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

// One new game played to the first quest's end.
class Game
{
public:
  explicit Game(int index)
      : mGame("Quest " + std::to_string(index) + ".dat")
      , mClient(mGame.Client())
  {
  }

  // Plays the game to the quest's end; what went wrong, or nothing.
  std::string Play()
  {
    if (std::string failure = mGame.Enter(); !failure.empty())
      return failure;
    if (!WaitFor([&] { return Pickaxe() != 0 && Endurance(); }))
      return "no pickaxe or vitals";
    mClient.Send(Encode(eWeaponSwap, WeaponPacket{Pickaxe()}));
    mClient.Send(Encode(ePlayerInfo, eEditMode, FlagPacket{true}));
    if (std::string failure = DigForStone(); !failure.empty())
      return failure;
    mClient.Send(Encode(StartCraftingPacket{kStoneBlocksRecipe, 1.0f}));
    if (!WaitFor([&] { return QuestCompleted(); }))
      return "the quest was not completed after crafting, holding " + std::to_string(Held(kStone)) + " Stone";
    return {};
  }

  std::string Log() const { return mGame.Log(); }
  Fpt3 Spawn() const { return mGame.Spawn(); }

private:
  bool WaitFor(const std::function<bool()>& done) { return mGame.WaitFor(done); }

  // The inventory id of the pickaxe the player was given; 0 before.
  uint32_t Pickaxe() const
  {
    for (const std::vector<uint8_t>& bytes : mClient.Messages())
      if (bytes.size() >= 10 && bytes[0] == PlayerMessages::eInventory && bytes[1] == PlayerMessages::eWeaponItem &&
          IntAt(bytes, 2) == kPickaxe)
        return uint32_t(IntAt(bytes, 6));
    return 0;
  }

  // The player's endurance from the last vitals the server sent.
  std::optional<float> Endurance() const
  {
    for (auto bytes = mClient.Messages().rbegin(); bytes != mClient.Messages().rend(); ++bytes)
      if (bytes->size() >= 34 && (*bytes)[0] == UserMessages::ePlayerStatus && (*bytes)[1] == UserMessages::eVitals)
        return FloatAt(*bytes, 2 + 4 * 4);
    return std::nullopt;
  }

  // The amount of the material the inventory holds, as the server last said.
  float Held(int32_t material) const
  {
    float held = 0.0f;
    for (const std::vector<uint8_t>& bytes : mClient.Messages())
      if (bytes.size() >= 15 && bytes[0] == PlayerMessages::eInventory && bytes[1] == PlayerMessages::eItem &&
          bytes[6] == eMaterial && IntAt(bytes, 7) == material)
        held = FloatAt(bytes, 2);
    return held;
  }

  // The answers a dig gets: the yield floating over it, or a refusal in the console.
  size_t DigAnswers() const
  {
    return mClient.Count(UserMessages::eHud, UserMessages::eFloatingText) + mClient.Count(UserMessages::eConsole);
  }

  bool QuestCompleted() const
  {
    for (const std::vector<uint8_t>& bytes : mClient.Messages())
      if (bytes.size() >= 10 && bytes[0] == UserMessages::eQuestEvents && bytes[1] == GameMessages::eQuestStage &&
          IntAt(bytes, 6) == eCompleted)
        return true;
    return false;
  }

  // Digs down at the spawn and around it, each column from the ground to the deepest spot the
  // edit pick reaches from the eye, until the inventory holds the stone.
  std::string DigForStone()
  {
    const Fpt3 spawn = mGame.Spawn();
    const Ipt3 feet(int32_t(std::floor(spawn.mX)), int32_t(std::floor(spawn.mY)), int32_t(std::floor(spawn.mZ)));
    const float eye = spawn.mZ + kEyeHeight;
    const int32_t step = int32_t(kEditSize) - 1; // a crater's depth, less a unit
    std::vector<Ipt3> dug;
    size_t vitals = 0; // vitals messages when the last dig was answered
    for (auto [dx, dy] : {std::pair{0, 0}, {8, 0}, {-8, 0}, {0, 8}, {0, -8}})
    {
      const float across = std::hypot(float(dx), float(dy));
      const int32_t lowest = int32_t(std::ceil(eye - std::sqrt(kEditReach * kEditReach - across * across)));
      // Down a crater at a time, the last dig at the deepest spot.
      std::vector<int32_t> depths;
      for (int32_t z = feet.mZ - 2; z > lowest; z -= step)
        depths.push_back(z);
      depths.push_back(lowest);
      for (int32_t z : depths)
      {
        // The client digs only with the endurance its last vitals show for the ground the dig
        // covers; the server refuses a dig beyond the endurance it holds without a word.
        const Ipt3 centre(feet.mX + dx, feet.mY + dy, z);
        // The client reckons what earlier digs left standing from their centres alone, which can
        // fall short of the cells the server counts: a dig refused is sent again at full endurance.
        if (!Dig(centre, float(NewDigCells(centre, dug)) * CellEndurance(), vitals) &&
            !Dig(centre, FullDigEndurance(kEditSize), vitals))
          return "a dig at (" + std::to_string(centre.mX) + ", " + std::to_string(centre.mY) + ", " +
                 std::to_string(centre.mZ) + ") went unanswered with " + std::to_string(Endurance().value_or(0.0f)) +
                 " endurance";
        dug.push_back(centre);
        if (Held(kStone) >= kStoneNeeded)
          return {};
      }
    }
    return "no more than " + std::to_string(Held(kStone)) + " Stone within reach of the spawn";
  }

  // Digs at the centre once the vitals show the endurance the dig asks for; whether the server
  // answered before it had sent vitals a few more times (it refuses a dig beyond the endurance it
  // holds without a word). vitals: the vitals messages counted when the last dig was answered.
  bool Dig(Ipt3 centre, float digEndurance, size_t& vitals)
  {
    const auto vitalsCount = [&] { return mClient.Count(UserMessages::ePlayerStatus, UserMessages::eVitals); };
    if (!WaitFor([&] { return vitalsCount() > vitals && Endurance().value_or(0.0f) >= digEndurance; }))
      return false;
    const size_t answers = DigAnswers();
    const size_t vitalsBefore = vitalsCount();
    mClient.Send(ClientActions::Mine(centre, kEditSize));
    // Vitals go out on the answer's channel at most once a server frame; the few first may have
    // left before the dig arrived.
    WaitFor([&] { return DigAnswers() > answers || vitalsCount() >= vitalsBefore + kVitalsBeforeRefused; });
    vitals = vitalsCount();
    return DigAnswers() > answers;
  }

  NewSinglePlayerGame mGame;
  HeadlessClient& mClient;
};
} // namespace

// The dig size is the largest the client digs with at the start: a full sphere of it costs no more
// than a full endurance, one a step larger more.
TEST(FirstQuestProgramTest, DigSizeIsTheLargestAFullEnduranceAllows)
{
  EXPECT_LE(FullDigEndurance(kEditSize), kFullEndurance);
  EXPECT_GT(FullDigEndurance(kEditSize + kEditSizeStep), kFullEndurance);
}

class FirstQuestGameTest : public testing::TestWithParam<int>
{
};

TEST_P(FirstQuestGameTest, NewDefaultWorldLetsItsPlayerDigStoneAtTheSpawnAndFinishTheFirstQuest)
{
  Game game(GetParam());
  std::string failure = game.Play();
  const Fpt3 spawn = game.Spawn();
  EXPECT_EQ(failure, "") << "at " << spawn.mX << ", " << spawn.mY << ", " << spawn.mZ << "\n" << game.Log();
}

INSTANTIATE_TEST_SUITE_P(TenNewGames, FirstQuestGameTest, testing::Range(0, kGames));

} // namespace FirstQuestProgramTests
