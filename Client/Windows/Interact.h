#pragma once
// The one entry into interactions with things in the world. The three interact keys ask the
// server about the creature, player or object under the crosshair within 20 units (8/0); the
// server answers with message 12, whose handlers here show the small "Interact" menu (panel 4) of
// a creature (butcher, skin), a player (party, trade invitations) or a plain or harvestable object
// (take, harvest), or open one of the object windows it owns: smelter, generator, battery and
// container, plus the request window for other players' invitations. Until the server answers,
// further key presses send nothing; 12/255 (or a window) lets them through again.
//
// Made at each game start; reads and keeps the connection's window state. Main thread.

#include "Client/Gui/Border.h"
#include "Client/Gui/Button.h"
#include "Client/Windows/BatteryMenu.h"
#include "Client/Windows/ContainerMenu.h"
#include "Client/Windows/GeneratorMenu.h"
#include "Client/Windows/InteractWindow.h"
#include "Client/Windows/RequestWindow.h"
#include "Client/Windows/SmelterMenu.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Callback.h"

#include <cstdint>

class Entity;
class InputManager;
struct GameWindowState;
struct RayHit;

class Interact : public GuiBase
{
public:
  static constexpr int kPanelId = 4;
  // Farthest a target may be from the camera, squared.
  static constexpr float kReachSquared = 400.0f;
  static constexpr float kRayLength = 100.0f;

  // The request codes of 8/1 sent from here and the object windows.
  enum Request : uint8_t
  {
    eButcher = 0,
    eRemoveHide = 1,
    eInviteParty = 2,
    eAccept = 3,
    eDecline = 4,
    ePickUp = 7,
    eHarvest = 8,
    eBusy = 9,
    eInviteTrade = 12,
  };

  // The kinds of the generic menu.
  enum MenuKind : uint8_t
  {
    eCreatureMenu = 0,
    ePlayerMenu = 1,
    eObjectMenu = 2,
  };

  Interact(GameWindowState& state, InputManager& input);
  ~Interact() override;

  // The interact keys' subscriber: a press of "Interact 1", "Interact 2" or "Interact 3".
  bool OnKey(InputAction& action, int state);
  // The press of interact key 0, 1 or 2.
  void Execute(int32_t action);
  // 12/0: the NPC type index and flags, read from the message.
  void ShowNpcMenu(PacketData& message);
  // 12/1: the other player, null when the entity list does not hold it.
  void ShowPlayerMenu(Entity* player);
  // 12/3.
  void ShowObjectMenu(int32_t objectIndex);
  // 12/2.
  void ShowRequest(uint8_t requestType, int32_t requesterId);
  void Open();
  void OnButton(Button& button);
  void OnPanelShow(GlassPanel& panel);
  void OnPanelHide(GlassPanel& panel);
  void OnGlassClose(GlassPanel& panel);

  void Update(double dt) override;
  // The title, the frame, then the buttons.
  void Render() override;

  // 8/1 with the code and its fields.
  void SendRequest(Request request, int32_t id = 0, uint8_t kind = 0);
  void Send(PacketData message);
  // A one-shot 2D sound by its name.
  void PlaySound2D(const std::string& name);

  int32_t TargetIndex() const { return mTargetIndex; }
  GameWindowState& State() const { return mState; }
  bool TargetPending() const;
  bool MenuOpen() const { return mMenuOpen; }
  MenuKind Kind() const { return mMenuKind; }
  GlassPanel* Panel() const { return mPanel; }
  const std::string& Title() const { return mTitle.mText; }

  RequestWindow mRequestWindow;
  SmelterMenu mSmelter;
  GeneratorMenu mGenerator;
  BatteryMenu mBattery;
  ContainerMenu mContainer;
  // The trade window's share of the interact keys, installed with that window: true when its
  // panel is registered (it then showed its tab again or closed the glass), false to go on.
  Callback<bool()> mTradeWindowKey;

  Button mButcher;
  Button mRemoveHide;
  Button mInviteParty;
  Button mInviteTrade;
  Button mTakeObject;
  Button mHarvest;
  // Sends to the game server; installed with the window.
  Callback<void(PacketData message)> mSend;
  // The harvest sounds; installed with the window.
  Callback<void(const std::string& name)> mPlaySound2D;

private:
  // Step 1 of a key press: an object window whose panel is registered shows its tab again, or
  // closes the glass when it is the shown one. True when one was registered.
  bool ReopenObjectWindow();
  // The first hit of the camera's ray, sent as a target when it is a creature, player or object in
  // reach.
  void TargetUnderCrosshair(int32_t action);
  void PlayHarvestSound(const ObjectData& type);
  void SetPending(bool pending);
  void ShowMenu(const std::string& name, std::initializer_list<Button*> buttons);
  void RemoveMenuButtons();
  void CloseMenu();

  GameWindowState& mState;
  MenuKind mMenuKind = eCreatureMenu;
  int32_t mTargetIndex = 0;
  bool mMenuOpen = false;
  bool mHarvestShown = false;
  bool mPanelShown = false;
  GlassPanel* mPanel = nullptr;
  Border mFrame;
  ShownText mTitle;
  std::vector<InputAction*> mKeys;
};

// The dispatcher of the game under way; null outside a game.
extern Interact* gInteract;
