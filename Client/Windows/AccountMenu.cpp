/*
 * Shows the account data of the current login and sends changes to the announce service. Open
 * creates the glass panel once and rewrites the texts; the panel's show and hide callbacks then
 * attach this window to the glass and take it off again. Both buttons share one callback that
 * tells them apart by address. A password change goes out as a hash, and local state follows only
 * after the send succeeded. Open needs the login global to exist, the buttons also the connection
 * and the console.
 */
#include "Client/Windows/AccountMenu.h"

#include "Client/Connection/Connection.h"
#include "Client/Console/Console.h"
#include "Client/FrontEnd/Login.h"
#include "Client/Gui/GUIGlass.h"
#include "Shared/Announce/AnnounceProtocol.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/TextHelpers.h"

#include <algorithm>
#include <cmath>

AccountMenu* gAccountMenu = nullptr;

namespace
{
constexpr float kLeft = 400.0f;
constexpr float kFieldWidth = 600.0f;
constexpr float kCaptionWidth = 300.0f;

void PlaceField(EditBox& box, const char* caption, float y, bool masked)
{
  box.mCaption = caption;
  box.mPassword = masked;
  box.SetRect({kLeft, y}, {kFieldWidth, box.mTextObject.LineHeight()}, kCaptionWidth);
}
} // namespace

AccountMenu::AccountMenu()
{
  mFocusable = false;
  mBorder.SetRect({337.0f, 109.0f}, {1182.0f, 720.0f});
  mTitle.AddTextAt("Account Details", {kLeft, 150.0f}, TextColour{});
  PlaceField(mNewPassword, "New Password: ", 340.0f, true);
  PlaceField(mConfirmPassword, "Confirm Password: ", 380.0f, true);
  mChangePassword.Place({kLeft, 420.0f}, "Change Password");
  PlaceField(mEmail, "E-Mail: ", 550.0f, false);
  mRegisterEmail.Place({kLeft, 590.0f}, "Register E-mail");
  for (Button* button : {&mChangePassword, &mRegisterEmail})
    button->mCallback = Callback<void(Button&)>::Bind<&AccountMenu::OnButton>(this);
  for (GuiBase* child : std::initializer_list<GuiBase*>{&mNewPassword, &mConfirmPassword, &mChangePassword, &mEmail,
                                                        &mRegisterEmail})
    AddChild(child);
}

AccountMenu::~AccountMenu()
{
  Close();
}

void AccountMenu::Open()
{
  // A second Open keeps the existing panel, so only the texts below are refreshed.
  if (gGlass != nullptr && mPanel == nullptr)
  {
    mPanel = gGlass->AddPanel(kPanelName, kPanelId);
    mPanel->mOnShow = Callback<void(GlassPanel&)>::Bind<&AccountMenu::OnGlassShow>(this);
    mPanel->mOnHide = Callback<void(GlassPanel&)>::Bind<&AccountMenu::OnGlassHide>(this);
  }
  mUserName.Clear();
  mUserName.AddTextAt("Username: " + gLogin->mUserName, {kLeft, 220.0f}, TextColour{});
  // Converting a double outside the range of unsigned is undefined, so a negative time becomes 0
  // and a huge one the maximum.
  double seconds = std::clamp(gLogin->mPlayTime, 0.0, double(UINT32_MAX));
  mPlayTime.Clear();
  mPlayTime.AddTextAt("Play Time: " + FormatDurationLong(unsigned(seconds)), {kLeft, 286.0f}, TextColour{});
}

void AccountMenu::Close()
{
  if (mPanel == nullptr || gGlass == nullptr)
    return;
  gGlass->RemovePanel(mPanel);
  mPanel = nullptr;
}

void AccountMenu::OnGlassShow(GlassPanel&)
{
  if (gGlass != nullptr)
    gGlass->AddChild(this);
}

void AccountMenu::OnGlassHide(GlassPanel&)
{
  ClearFocus();
  // A hide that comes without an earlier show finds no parent and has nothing to remove.
  if (Parent() != nullptr)
    Parent()->RemoveChild(this);
}

void AccountMenu::OnButton(Button& button)
{
  if (&button == &mChangePassword)
    ChangePassword();
  else if (&button == &mRegisterEmail)
  {
    PacketData message;
    AnnounceProtocol::WriteRegisterEmail(message, mEmail.mText);
    gConnection->SendToAnnounce(std::move(message));
  }
}

// The next login, and a login again after a failed join, use the new password.
void AccountMenu::ChangePassword()
{
  // Compared before anything is hashed or sent, so a typing mistake changes nothing; both boxes
  // keep their text.
  if (mNewPassword.mText != mConfirmPassword.mText)
  {
    gConsole->AddLongItem("Passwords did not match", gConsole->DefaultDisplayTime(), false);
    return;
  }
  std::string hash = AnnounceProtocol::PasswordHash(gLogin->mUserName, mNewPassword.mText);
  PacketData message;
  AnnounceProtocol::WriteChangePassword(message, hash);
  // On a failed send the typed passwords and the stored hash stay as they were, so the player can
  // press the button again.
  if (!gConnection->SendToAnnounce(std::move(message)))
    return;
  gConsole->AddLongItem("Passwords changed", gConsole->DefaultDisplayTime(), false);
  gLogin->mPasswordHash = hash;
  mNewPassword.mText.clear();
  mConfirmPassword.mText.clear();
}

void AccountMenu::Render()
{
  mTitle.Render();
  mUserName.Render();
  mPlayTime.Render();
  mBorder.Render();
  GuiBase::Render();
}
