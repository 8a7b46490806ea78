#pragma once
// The account window, the glass panel "Account" of a player logged in to the announce service:
// the user name and play time, a new password (typed twice) and an e-mail address, each sent to
// the service. The password boxes mask what is typed, and empty once the change went out.
//
// One global instance (gAccountMenu), created at start-up; its panel exists from an accepted
// login until the announce connection ends. Main thread only.

#include "Client/Gui/Border.h"
#include "Client/Gui/Button.h"
#include "Client/Gui/EditBox.h"
#include "Client/Gui/GuiBase.h"
#include "Client/Gui/TextObject.h"

struct GlassPanel;

class AccountMenu : public GuiBase
{
public:
  static constexpr int kPanelId = 13;
  static constexpr const char* kPanelName = "Account";

  AccountMenu();
  ~AccountMenu() override;

  // Registers the "Account" panel (not shown) and writes the user name and play time of the login.
  void Open();
  // The "Account" panel goes from the glass.
  void Close();
  void OnGlassShow(GlassPanel& panel);
  void OnGlassHide(GlassPanel& panel);
  void OnButton(Button& button);

  // The title, the user name and play time, the border, then the children.
  void Render() override;

  Border mBorder;
  TextObject mTitle;
  TextObject mUserName;
  TextObject mPlayTime;
  EditBox mNewPassword;
  EditBox mConfirmPassword;
  Button mChangePassword;
  EditBox mEmail;
  Button mRegisterEmail;
  GlassPanel* mPanel = nullptr;

private:
  void ChangePassword();
};

// The account window; null before start-up creates it and after shutdown.
extern AccountMenu* gAccountMenu;
