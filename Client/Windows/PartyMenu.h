#pragma once
// The party window, the glass panel "Party" ("Party Menu" toggles it): the members of the local
// player's party (the player first), the party's name in an edit box, "Create Party" or "Leave
// Party", and "Change Name" while the box holds another name than the party's. Creating and
// renaming need a name; the server keeps the parties.
//
// One instance, made when the player first enters a game. Main thread.

#include "Client/Gui/Button.h"
#include "Client/Gui/EditBox.h"
#include "Client/Gui/GuiBase.h"
#include "Client/Gui/TextObject.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Callback.h"

#include <cstdint>
#include <string>

class InputAction;
class InputManager;
struct GlassPanel;

class PartyMenu : public GuiBase
{
public:
  static constexpr int kPanelId = 3;
  static constexpr const char* kPanelName = "Party";

  explicit PartyMenu(InputManager& input);
  ~PartyMenu() override;

  // Adds the "Party" panel to the glass (once).
  void Register();
  bool OnToggleKey(InputAction& action, int state);
  void OnGlassShow(GlassPanel& panel);
  void OnGlassHide(GlassPanel& panel);
  void OnButton(Button& button);

  // The member list, the first button's caption and "Change Name", then the children.
  void Update(double dt) override;
  void Render() override;

  bool IsShown() const { return mShown; }
  bool ChangeNameOffered() const { return mChangeNameOffered; }
  const std::string& MemberText() const { return mMemberText; }

  TextObject mMembers;
  EditBox mName;
  Button mPartyButton;
  Button mChangeName;
  // Sends to the game server; installed with the window.
  Callback<void(PacketData message)> mSend;

private:
  // The name of the local player's party, empty when it has none or the party is unknown.
  static std::string PartyName();
  void Send(PacketData message);
  static void Say(const std::string& text);

  InputAction& mToggleKey;
  GlassPanel* mPanel = nullptr;
  bool mShown = false;
  bool mChangeNameOffered = false;
  int32_t mLastPartyId = 0;
  std::string mMemberText;
};
