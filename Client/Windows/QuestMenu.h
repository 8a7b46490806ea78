#pragma once
// The quest window, the glass panel "Quest" ("Quest Menu" toggles it): the player's known quests
// in a list, the selected quest's name, description with its state and the objectives shown so
// far (": In progress" white, ": Finished" green, ": Failed" red), and "Accept Quest" for a quest
// on offer or "Skip Quest" for an active one that may be skipped. The server keeps the quests;
// the window answers through interaction requests and shows what the server sends next.
//
// One instance, made when the player first enters a game. Main thread.

#include "Client/Gui/Border.h"
#include "Client/Gui/Button.h"
#include "Client/Gui/GuiBase.h"
#include "Client/Gui/ListBox.h"
#include "Client/Gui/TextBox.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Callback.h"

class InputAction;
class InputManager;
class Quest;
struct GlassPanel;

class QuestMenu : public GuiBase
{
public:
  static constexpr int kPanelId = 12;
  static constexpr const char* kPanelName = "Quest";

  explicit QuestMenu(InputManager& input);
  ~QuestMenu() override;

  // Adds the "Quest" panel to the glass (once).
  void Register();
  bool OnToggleKey(InputAction& action, int state);
  void OnPanelShow(GlassPanel& panel);
  void OnGlassHide(GlassPanel& panel);
  void OnAnswer(Button& button);

  // The list from the player's quests (the selected row kept), the selected quest's log and the
  // buttons it offers.
  void Refresh();
  void Update(double dt) override;
  // The children, then the two frames.
  void Render() override;
  // The selected quest's name and log into the two boxes.
  void BuildLog(const Quest& quest);

  bool IsShown() const { return mShown; }
  bool AcceptOffered() const { return mAcceptOffered; }
  bool SkipOffered() const { return mSkipOffered; }

  ListBox mList;
  TextBox mTitle;
  TextBox mLog;
  Border mListFrame;
  Border mLogFrame;
  Button mAccept;
  Button mSkip;
  // Sends to the game server; installed with the window.
  Callback<void(PacketData message)> mSend;

private:
  // The player's quest behind the selected row, or null.
  Quest* SelectedQuest() const;

  InputAction& mToggleKey;
  GlassPanel* mPanel = nullptr;
  bool mShown = false;
  bool mAcceptOffered = false;
  bool mSkipOffered = false;
};
