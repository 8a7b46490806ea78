#pragma once
// The statistics window: the glass panel "Stats" with four views on a tab strip. "Self" shows the
// local player's vitals, level, money, weights, combat counters and armour; "Lifetime", "Round"
// and "Last Round" list every player in game with kills, deaths, mining and time played, as the
// server last sent them (13/1). While the panel is shown in a game the server is asked for the
// statistics (10/1 on), which it then sends at once and every 10 seconds until asked to stop.
//
// One instance, made when the player first enters a game. Main thread.

#include "Client/Gui/GridBox.h"
#include "Client/Gui/GuiBase.h"
#include "Client/Gui/TabList.h"
#include "Shared/Content/ObjectID.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Callback.h"
#include "Shared/Protocol/UserMessages.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct GlassPanel;

class PlayerStats : public GuiBase
{
public:
  static constexpr int kPanelId = 11;
  static constexpr const char* kPanelName = "Stats";
  static constexpr int kArmorSlots = 5;

  // The tab captions' keys.
  enum View
  {
    eSelf = 0,
    eLifetime = 1,
    eRound = 2,
    eLastRound = 3,
  };

  struct Entry
  {
    std::string mName;
    UserMessages::StatsBlock mBlock{};
  };

  // What the "Self" view shows of the local player besides its own statistics block.
  struct SelfFigures
  {
    float mHealth = 0.0f;
    float mFood = 0.0f;
    int32_t mLevel = 0;
    float mExperience = 0.0f;
    float mMoney = 0.0f;
    float mEncumbrance = 0.0f;      // kilograms carried
    float mArmorEncumbrance = 0.0f; // of the equipped pieces
    float mArmorWeight = 0.0f;      // of all armour carried
    // Per slot (head, upper body, lower body, hands, feet): piercing, then blunt.
    std::array<std::array<float, 2>, kArmorSlots> mResistance{};
  };

  PlayerStats();
  ~PlayerStats() override;

  // Adds the "Stats" panel to the glass (once) and looks the money item up in the content.
  void Register();
  // The statistics message: replaces the three tables and the own block.
  void Receive(const UserMessages::PlayerStatsPacket& message);
  void OnPanelShow(GlassPanel& panel);
  void OnPanelHide(GlassPanel& panel);
  // Rebuilds the selected view's rows, then updates the tab strip and the grid.
  void Update(double dt) override;

  // The grid's header, rows and column widths for a player table or the "Self" view.
  static void FillPlayerTable(GridBox& grid, const std::vector<Entry>& entries);
  static void FillSelf(GridBox& grid, const SelfFigures& self, const UserMessages::StatsBlock& own);
  // The experience a level needs: 2 ^ ((level + 1) / 10) x (level + 1) x 300, rounded down.
  static int64_t ExperienceNeeded(int32_t level);

  bool IsShown() const { return mShown; }
  int SelectedView() const { return mTabs.mList.mSelection; }

  std::array<std::vector<Entry>, 3> mTables; // "Lifetime", "Round", "Last Round"
  UserMessages::StatsBlock mOwn{};
  TabList mTabs;
  GridBox mGrid;
  // Sends to the game server; installed with the window.
  Callback<void(PacketData message)> mSend;

private:
  SelfFigures LocalFigures() const;
  void RequestStatistics(bool on);

  ObjectID mMoney;
  GlassPanel* mPanel = nullptr;
  bool mShown = false;
  // The player table the grid holds, or -1: tables are rebuilt when a message or the view changes.
  int mTableShown = -1;
};
