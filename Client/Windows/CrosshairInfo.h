#pragma once
// The text layer of the in-game HUD: the selected weapon with its condition, the ammunition line
// with its counts, the name of another player under the crosshair (which fades), a status line
// (edit modes, low vitals, the context prompt of what the crosshair points at within reach, a lost
// server connection) on the bottom bar or centred under the crosshair, and the active quests'
// shown objectives at the right edge. Rebuilt every frame from the local player's state and a
// world ray cast; the settings are read once, at construction.
//
// Owned by the local player (built at game start, it needs the renderer's buffer pool and the
// fonts), which updates it each frame and draws the bottom-bar lines; the frame's interface pass
// draws the crosshair line and the quest tracker. Main thread only.

#include "Client/Gui/TextBox.h"
#include "Client/Gui/TextObject.h"
#include "Client/Objects/RayHit.h"
#include "Shared/Network/Callback.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class InputManager;
class Inventory;
class LocalPlayer;
class SettingsFile;

class CrosshairInfo
{
public:
  static constexpr float kPickRange = 100.0f;
  static constexpr float kReachSquared = 400.0f; // 20 units
  // The name shows fully for 1 s after the crosshair leaves a player, fades until 3 s and goes at
  // this many seconds.
  static constexpr float kNameGone = 5.0f;
  static constexpr float kBarY = 1010.0f;
  static constexpr float kAmmoX = 740.0f;
  static constexpr float kCountX = 960.0f; // the counts' place, unless the ammunition line reaches it
  static constexpr float kCrosshairY = 580.0f;

  // The fonts (large HUD, console) from gFonts; the settings "Display Info Under Crosshair",
  // "Context Prefix", "Context Prefix2", "Context Prefix3", "Context Key2", "Context Key3"; the key
  // names through the input manager (a name it cannot read never counts as held).
  CrosshairInfo(const SettingsFile& settings, InputManager& input);

  // The frame's work, from the local player, the renderer's camera, the connection and the quests.
  void Update(double dt, LocalPlayer& player);
  // A scanned name shows for a while, as if the crosshair had just left a player.
  void ShowTargetName(const std::string& name);

  // The bottom bar's lines (the status line only while it is not under the crosshair), while the
  // interface shows.
  void RenderBar();
  // The status line under the crosshair (when preferred there) and the quest tracker.
  void RenderOverlay();

  TextObject mTargetNameText;
  TextObject mStatusText;
  TextObject mAmmoText;
  TextObject mWeaponText;
  TextObject mCrosshairText;
  TextBox mQuestTracker;
  bool mDisplayUnderCrosshair = false;
  std::string mContextPrefix, mContextPrefix2, mContextPrefix3;
  int32_t mContextKey2 = -1;
  int32_t mContextKey3 = -1;
  float mNameTimer = kNameGone;
  bool mNameVisible = false;
  std::string mTargetName;

  // What the last Update wrote, as laid out: the status line, the ammunition line and its counts,
  // the weapon line, and the target name's alpha.
  std::string mStatusLine;
  std::string mAmmoLine;
  std::string mCountLine;
  float mCountX = kCountX;
  std::string mWeaponLine;
  float mNameAlpha = 0.0f;

  // Whether the terrain edit mode and the building mode are on: installed by the local player
  // with its edit modes; off without them.
  Callback<bool()> mTerrainEditActive;
  Callback<bool()> mBuildingActive;

private:
  using Prompts = std::array<std::string, 3>;

  void UpdateQuestTracker();
  // The three context prompts of what the crosshair points at; looking at a player keeps its name.
  Prompts Pick(Fpt3 eye, Fpt3 forward);
  Prompts ObjectPrompts(const RayHit& hit) const;
  std::string StatusLine(const LocalPlayer& player, const Prompts& prompts) const;
  void UpdateTargetName(double dt);
  void UpdateAmmoLine(Inventory& inventory);
  float CountStart() const;
  void UpdateWeaponLine(Inventory& inventory);
  bool KeyDown(int32_t key) const;

  InputManager& mInput;
  std::vector<RayHit> mHits; // reused by each pick
};
