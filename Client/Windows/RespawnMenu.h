#pragma once
// The death window, the glass panel "Respawn": "You have died!" and a bar that empties while the
// respawn delay runs, then a "Respawn" button that asks the server to bring the player back
// (8/7). Showing it starts the death music and locks the glass open; the local player's return
// to life unlocks and closes the glass, which takes the panel away. A delay of 0 or less shows an
// empty bar.
//
// Owned by the local player, made at the first game start (Init). Main thread only.

#include "Client/Gui/Border.h"
#include "Client/Gui/Button.h"
#include "Client/Gui/GuiBase.h"
#include "Client/Gui/ProgressBar.h"
#include "Client/Gui/TextObject.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Callback.h"

struct GlassPanel;

class RespawnMenu : public GuiBase
{
public:
  static constexpr int kPanelId = 18;
  static constexpr const char* kPanelName = "Respawn";

  RespawnMenu();
  ~RespawnMenu() override;

  // Places the bar with its two textures and the border.
  void Init();
  // The server reported the player dead with this much of the delay left (seconds).
  void Show(float remaining, float delay);
  // The player lives again: the window is no longer shown (the glass closing takes the panel).
  void OnRespawned();
  // The local player's frame: the remaining time runs down to 0.
  void CountDown(float dt);
  void OnRespawn(Button& button);
  void OnGlassShow(GlassPanel& panel);
  void OnGlassHide(GlassPanel& panel);
  void OnGlassClose(GlassPanel& panel);

  // The bar's fill for the time left; 0 without a delay.
  static float BarValue(float remaining, float delay);

  // "Respawn" once the delay has passed, else the bar; then the children.
  void Update(double dt) override;
  // The text, the bar while "Respawn" is not offered, the border, then the children.
  void Render() override;

  bool IsShown() const { return mShown; }
  bool IsRespawnOffered() const { return mButtonAttached; }
  float Remaining() const { return mRemaining; }

  Button mRespawn;
  ProgressBar mBar;
  TextObject mText;
  Border mBorder;
  // Sends to the game server; installed by start-up.
  Callback<void(PacketData message)> mSend;

private:
  float mRemaining = 0.0f;
  float mDelay = 0.0f;
  bool mShown = false;
  bool mButtonAttached = false;
  GlassPanel* mPanel = nullptr;
};
