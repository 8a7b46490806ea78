/*
 * Shows the player's own figures or one of three player tables in a single shared grid. Showing
 * the panel asks the server for statistics and hiding it sends the same request switched off.
 * Receive stores what arrives, and Update fills the grid for the selected tab. The own view mixes
 * live values from the local player with the received block; the tables come from the received
 * message alone.
 */
#include "Client/Windows/PlayerStats.h"

#include "Client/Gui/GUIGlass.h"
#include "Client/Gui/GlassPanel.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/State/ClientState.h"
#include "Client/Text/FontManager.h"
#include "Client/Windows/WindowPanel.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/ClientMessages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using UserMessages::StatsBlock;

// Where the statistics block keeps the fields shown here.
enum StatOffset : size_t
{
  // Byte offsets into the raw block. The play time is a double and fills bytes 24 to 31; the other
  // fields are read as four bytes each.
  ePlayersKilled = 0,
  eDeathsByPlayers = 4,
  eNPCsKilled = 8,
  eDeathsByNPCs = 12,
  eOtherDeaths = 16,
  eAmountMined = 20,
  eSecondsPlayed = 24,
  eMeleeKills = 32,
  eProjectileKills = 36,
  eMeleeDeaths = 40,
  eProjectileDeaths = 44,
  eBulletsFired = 52,
  eMeleeSwings = 56,
};

// Copies the bytes out because the block promises no alignment for Field. The caller must pair
// each offset with the right type and keep the read inside the block.
template <class Field>
Field FieldAt(const StatsBlock& block, StatOffset offset)
{
  Field value;
  std::memcpy(&value, block.data() + offset, sizeof(value));
  return value;
}

std::string Int(const StatsBlock& block, StatOffset offset)
{
  return ToString(FieldAt<int32_t>(block, offset));
}

// The time played, one second on, in hours and minutes; a value the text cannot hold (not
// finite, negative, beyond its range) shows as its nearest end.
std::string PlayTime(const StatsBlock& block)
{
  // A stored 3599 becomes 3600, a full hour.
  double seconds = FieldAt<double>(block, eSecondsPlayed) + 1.0;
  // Written as a negation so that a NaN also becomes 0.
  if (!(seconds >= 0.0))
    seconds = 0.0;
  // Converting a double beyond the range of unsigned is undefined, so the limit must come before
  // the cast.
  seconds = std::min(seconds, double(std::numeric_limits<unsigned>::max()));
  return FormatDurationLong(unsigned(seconds));
}

// The order follows the armor slot numbers, since the same index picks the name and the
// resistance.
constexpr const char* kSlotNames[PlayerStats::kArmorSlots] = {"Head", "Upper Body", "Lower Body", "Hands", "Feet"};
constexpr float kPlayerColumn = 200.0f;
constexpr float kSelfColumn = 500.0f;
} // namespace

PlayerStats::PlayerStats()
{
  mFocusable = false;
  mTabs.mPosition = {290.0f, 85.0f};
  mTabs.mSize = {1282.0f, 850.0f};
  mTabs.mList.SetRect({360.0f, 102.0f}, {1282.0f, 850.0f});
  mTabs.mFirstTabOffset = 50.0f;
  mTabs.mList.mAllowNoSelection = false;
  // The keys are the view numbers that Update compares with the selected view.
  mTabs.mList.mItems = {{eSelf, "Self", 0}, {eLifetime, "Lifetime", 0}, {eRound, "Round", 0},
                        {eLastRound, "Last Round", 0}};
  mTabs.mList.mSelection = eSelf;
  mGrid.mPosition = {370.0f, 140.0f};
  mGrid.mSize = {500.0f, 500.0f};
  mGrid.mScrollBar.mPosition = {852.0f, 140.0f};
  mGrid.mScrollBar.mSize = {18.0f, 500.0f};
  mGrid.mColumnWidths.assign(6, kPlayerColumn);
  if (gFonts != nullptr && gFonts->mInfoFont != nullptr)
    mGrid.mText.mFont = gFonts->mInfoFont;
  AddChild(&mTabs);
  AddChild(&mGrid);
}

PlayerStats::~PlayerStats()
{
  DetachFromGlass(*this);
  RemoveWindowPanel(mPanel);
}

void PlayerStats::Register()
{
  // The inventory window says it once when the content has no money.
  if (gMaterials != nullptr)
    mMoney = gMaterials->FindObjectByName("Money");
  // The money lookup stands before this return, so a repeated call still refreshes it while the
  // panel is made only once.
  if (gGlass == nullptr || mPanel != nullptr)
    return;
  mPanel = gGlass->AddPanel(kPanelName, kPanelId);
  mPanel->mOnShow = Callback<void(GlassPanel&)>::Bind<&PlayerStats::OnPanelShow>(this);
  mPanel->mOnHide = Callback<void(GlassPanel&)>::Bind<&PlayerStats::OnPanelHide>(this);
}

// The tables are filled in the order lifetime, current period, previous period. Update picks one
// by view minus eLifetime, so eLifetime, eRound and eLastRound must stay consecutive and in this
// order.
void PlayerStats::Receive(const UserMessages::PlayerStatsPacket& message)
{
  for (auto& table : mTables)
  {
    table.clear();
    table.reserve(message.mPlayers.size());
  }
  for (const UserMessages::PlayerStatsEntry& player : message.mPlayers)
  {
    mTables[0].push_back({player.mName, player.mLifetime});
    mTables[1].push_back({player.mName, player.mCurrentPeriod});
    mTables[2].push_back({player.mName, player.mPreviousPeriod});
  }
  mOwn = message.mOwn;
  // No view has this number, so the next Update refills the grid even if the tab has not changed.
  mTableShown = -1;
}

void PlayerStats::RequestStatistics(bool on)
{
  // Nothing is sent outside a running game, for instance when the panel hides after the game was
  // left.
  if (gGameState == eInGame && mSend.IsSet() == 0)
    mSend(Encode(eStatusRequest, StatusRequestType::ePlayerStats, FlagPacket{on}));
}

void PlayerStats::OnPanelShow(GlassPanel&)
{
  AttachToGlass(*this);
  mShown = true;
  RequestStatistics(true);
}

void PlayerStats::OnPanelHide(GlassPanel&)
{
  mShown = false;
  DetachFromGlass(*this);
  RequestStatistics(false);
}

void PlayerStats::Update(double dt)
{
  int view = SelectedView();
  // The own figures are live and refill on every update. Resetting mTableShown matters because
  // both kinds of view share the grid: without it, going back to the same table would leave the
  // own figures standing.
  if (view == eSelf)
  {
    FillSelf(mGrid, LocalFigures(), mOwn);
    mTableShown = -1;
  }
  else if (view >= eLifetime && view <= eLastRound && view != mTableShown)
  {
    FillPlayerTable(mGrid, mTables[size_t(view - eLifetime)]);
    mTableShown = view;
  }
  GuiBase::Update(dt);
}

// Sets widths, header and rows together, since the grid may still hold the two-column own view.
// Mined amounts are cut to whole thousands by integer division, so 2999 shows as "2K".
void PlayerStats::FillPlayerTable(GridBox& grid, const std::vector<Entry>& entries)
{
  grid.mColumnWidths.assign(6, kPlayerColumn);
  grid.mHeader = {"Name:", "Player K/D:", "NPC K/D:", "Other Deaths:", "Mined:", "Time Played:"};
  grid.mRows.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
  {
    const StatsBlock& block = entries[i].mBlock;
    grid.mRows[i] = {entries[i].mName,
                     Int(block, ePlayersKilled) + "/" + Int(block, eDeathsByPlayers),
                     Int(block, eNPCsKilled) + "/" + Int(block, eDeathsByNPCs),
                     Int(block, eOtherDeaths),
                     ToString(FieldAt<uint32_t>(block, eAmountMined) / 1000u) + "K",
                     PlayTime(block)};
  }
}

// The cost of the next level grows with its number and doubles again every ten levels. Level 9
// gives next = 10 and 2 * 10 * 300 = 6000; level 19 gives 4 * 20 * 300 = 24000. Adding the 1 as a
// double keeps the highest int32 level from overflowing.
int64_t PlayerStats::ExperienceNeeded(int32_t level)
{
  double next = double(level) + 1.0;
  double needed = std::floor(std::pow(2.0, next * 0.1) * next * 300.0);
  // Levels no player reaches stay within what the text can show.
  return int64_t(std::clamp(needed, 0.0, 1e15));
}

void PlayerStats::FillSelf(GridBox& grid, const SelfFigures& self, const StatsBlock& own)
{
  int64_t needed = ExperienceNeeded(self.mLevel);
  // A level below 0 needs 0 experience after the clamp, so the division is skipped and 0 percent
  // shows.
  float percent = needed > 0 ? self.mExperience / float(needed) * 100.0f : 0.0f;
  float carried = self.mEncumbrance;
  grid.mColumnWidths.assign(2, kSelfColumn);
  grid.mHeader = {"Health: " + FloatToString(self.mHealth, 0), "Food:" + FloatToString(self.mFood, 0)};
  // Speed is 15000 / (carried + 150): 100% with nothing carried, 75% at 50 kg and 50% at 150 kg.
  // The stamina figure rises with the load instead, to 150% at 50 kg.
  grid.mRows = {
    {"Level: " + ToString(self.mLevel),
     "Exp: " + FloatToString(self.mExperience, 0) + "/" + ToString(needed) + "(" + FloatToString(percent, 0) + "%%)"},
    {"Cash: " + FloatToString(self.mMoney, 2), "Play time: " + PlayTime(own)},
    {"Encumbrance: " + FloatToString(carried, 1) + "Kg"},
    {"Melee Kills: " + Int(own, eMeleeKills), "Projectile Kills: " + Int(own, eProjectileKills)},
    {"Melee Deaths: " + Int(own, eMeleeDeaths), "Projectile Deaths: " + Int(own, eProjectileDeaths)},
    {"Bullets Fired: " + Int(own, eBulletsFired), "Melee Swings: " + Int(own, eMeleeSwings)},
    {"Speed: " + FloatToString(15000.0f / (carried + 150.0f), 0) + "%",
     "Movement Stamina: " + FloatToString(carried + 100.0f, 0) + "%"},
    {"Armor Encumbrance: " + FloatToString(self.mArmorEncumbrance + self.mArmorWeight, 1) + "Kg"},
  };
  // Index 0 is shown as it is, while index 1 is turned into a percentage with diminishing returns:
  // 0 gives 0%, 100 gives 50% and 300 gives 75%, so it approaches 100% without reaching it.
  for (int slot = 0; slot < kArmorSlots; ++slot)
  {
    const std::string name = kSlotNames[slot];
    float blunt = self.mResistance[size_t(slot)][1];
    grid.mRows.push_back({name + " Peircing Resistance: " + FloatToString(self.mResistance[size_t(slot)][0], 0),
                          name + " Blunt Resistance: " + FloatToString(100.0f - 10000.0f / (blunt + 100.0f), 0) +
                            "%"});
  }
}

// Gathers the live values into a plain struct, so FillSelf needs no access to the player. Without
// a local player the struct keeps its defaults.
PlayerStats::SelfFigures PlayerStats::LocalFigures() const
{
  SelfFigures self;
  if (gLocalPlayer == nullptr)
    return self;
  const LocalPlayer& player = *gLocalPlayer;
  const Inventory& inventory = player.mInventory;
  self.mHealth = player.mVitals.mHealth;
  self.mFood = player.mVitals.mFood;
  self.mLevel = player.mLevel;
  self.mExperience = player.mExperience;
  // mMoney keeps no object type until Register has found the money item; the cash figure then
  // stays at its default.
  if (mMoney.mType != eNoObjectType)
    self.mMoney = inventory.GetItemAmount(mMoney);
  self.mEncumbrance = player.GetEncumbrance();
  self.mArmorEncumbrance = inventory.GetArmorEncumbrance();
  self.mArmorWeight = inventory.GetArmorWeight();
  // The order inside each pair is what FillSelf relies on: the value asked for with false first,
  // the one with true second.
  for (uint32_t slot = 0; slot < uint32_t(kArmorSlots); ++slot)
    self.mResistance[slot] = {inventory.GetArmorResistance(slot, false), inventory.GetArmorResistance(slot, true)};
  return self;
}
