/*
 * Runs the exit menu and its quit question, switching the GUI manager in and out of GUI mode. The
 * "Exit Game" key and the buttons lead to Show, Hide or the dialog, whose answer comes back
 * through OnConfirm. A confirmed quit only sets mQuitRequested. The menu's mVisible and the
 * dialog's mShown are separate states, because AskQuit can raise the question without the menu.
 */
#include "Client/Windows/ExitMenu.h"

#include "Client/Gui/GUIGlass.h"
#include "Client/Gui/GUIManager.h"
#include "Client/Gui/GuiTexture.h"
#include "Client/Input/InputAction.h"
#include "Client/Input/InputManager.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/Windows/HelpMenu.h"
#include "Client/Windows/OptionsMenu.h"

#include <tuple>

ExitMenu* gExitMenu = nullptr;

ExitMenu::ExitMenu(InputManager& input)
    : mBatch(gVertexBufferPool ? std::make_unique<SpriteBatch>(*gVertexBufferPool) : nullptr)
    , mBackdrop(LoadGuiTexture("Textures\\ui_browser.dds"))
{
  mPosition = {0.0f, 0.0f};
  mSize = {1920.0f, 1080.0f};
  // Without a vertex buffer pool there is no batch, and the menu draws its buttons without a
  // backdrop.
  if (mBatch)
    mBatch->AddQuad(800.0f, 280.0f, 230.0f, 280.0f, 0.1f);
  mDialog.Setup(Callback<void(bool)>::Bind<&ExitMenu::OnConfirm>(this), kQuestion, true);
  for (auto [button, label, y] : {std::tuple{&mHelp, "Help", 300.0f}, {&mOptions, "Options", 340.0f},
                                  {&mQuit, "Quit", 420.0f}, {&mResume, "Resume", 500.0f}})
  {
    button->mPosition = {820.0f, y};
    button->mSize = {0.0f, Button::kSkinHeight};
    button->SetText(label);
    button->mCallback = Callback<void(Button&)>::Bind<&ExitMenu::OnButton>(this);
    AddChild(button);
  }
  input.GetAction("Exit Game").Subscribe(InputAction::Subscriber::Bind<&ExitMenu::OnExitGameKey>(this));
}

ExitMenu::~ExitMenu()
{
  // Uses the global because the constructor's reference is not kept. The binding has to match the
  // one subscribed there, or the action would keep a callback into a destroyed menu.
  if (gInput != nullptr)
    gInput->GetAction("Exit Game").Unsubscribe(InputAction::Subscriber::Bind<&ExitMenu::OnExitGameKey>(this));
}

bool ExitMenu::OnExitGameKey(InputAction&, int state)
{
  // Other states, such as a release, are ignored, so one key stroke toggles the menu once.
  if (state != eInputPress)
    return true;
  if (mDialog.mShown)
  {
    mDialog.mShown = false;
    // The parent is this menu after the Quit button but the GUI manager after AskQuit, so the
    // dialog is removed from whichever holds it. Either way the key leads back to the menu, not
    // out of it.
    if (mDialog.Parent() != nullptr)
      mDialog.Parent()->RemoveChild(&mDialog);
    if (gGUIManager != nullptr)
      gGUIManager->AddChild(this);
    mVisible = true;
    mResume.SetFocus();
  }
  else if (mVisible)
    Hide();
  else
    Show();
  return true;
}

void ExitMenu::Show()
{
  mVisible = true;
  if (gGUIManager == nullptr)
    return;
  gGUIManager->AddChild(this);
  mResume.SetFocus();
  gGUIManager->Open();
}

void ExitMenu::Hide()
{
  mVisible = false;
  if (gGUIManager == nullptr)
    return;
  if (Parent() == gGUIManager)
    gGUIManager->RemoveChild(this);
  // GUI mode stays on while the glass is open, as its windows still need it; a missing glass
  // counts as closed.
  if (gGlass == nullptr || !gGlass->IsOpen())
    gGUIManager->Close();
}

void ExitMenu::AskQuit()
{
  mDialog.mShown = true;
  // Hung on the manager directly, since the menu itself may not be in the tree.
  if (gGUIManager != nullptr)
    gGUIManager->AddChild(&mDialog);
}

void ExitMenu::OnButton(Button& button)
{
  if (&button == &mResume)
    Hide();
  else if (&button == &mHelp)
  {
    Hide();
    if (gHelpMenu != nullptr)
      gHelpMenu->Open();
  }
  else if (&button == &mOptions)
  {
    if (gOptionsMenu != nullptr)
      gOptionsMenu->Open();
    Hide();
  }
  else if (&button == &mQuit)
  {
    mDialog.mShown = true;
    AddChild(&mDialog);
  }
}

// The dialog has taken itself out of the tree and cleared its shown flag already. A Cancel from
// the front end's question leaves GUI mode alone: the menu was never up.
void ExitMenu::OnConfirm(bool ok)
{
  // Cancelling the question closes the whole menu too, unlike the key, which returns to it.
  if (ok)
    mQuitRequested = true;
  else if (mVisible)
    Hide();
}

void ExitMenu::FrameUpdate(double dt)
{
  if (mVisible)
    GuiBase::Update(dt);
}

void ExitMenu::RenderOnTop()
{
  if (!mVisible)
    return;
  // The question replaces the menu: backdrop and buttons are not drawn while it is up.
  if (mDialog.mShown)
  {
    mDialog.Render();
    return;
  }
  if (mBatch)
  {
    BindGuiTexture(mBackdrop);
    DrawGuiBatch(*mBatch);
  }
  for (Button* button : {&mHelp, &mOptions, &mQuit, &mResume})
    button->Render();
}
