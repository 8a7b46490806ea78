#pragma once
// The pause menu: "Exit Game" toggles it over everything else, with "Help", "Options", "Quit"
// and "Resume". "Quit" asks "Are you sure you want to quit?"; OK sets the quit flag, which ends
// the main loop in the next frame; the front end's "Quit" asks the same question. The menu covers
// the whole GUI space, so while it is up no pointer action reaches the interface under it. The
// GUI tree neither updates nor draws it: the frame does, after the GUI (FrameUpdate, RenderOnTop).
//
// One global instance (gExitMenu), created at start-up. Main thread only.

#include "Client/Gui/Button.h"
#include "Client/Gui/DialogMenu.h"
#include "Client/Gui/GuiBase.h"

#include <memory>

class InputAction;
class InputManager;
class SpriteBatch;
class Texture;

class ExitMenu : public GuiBase
{
public:
  static constexpr const char* kQuestion = "Are you sure you want to quit?";

  explicit ExitMenu(InputManager& input);
  ~ExitMenu() override;

  // "Exit Game": withdraws the quit question, or hides the shown menu, or shows it in GUI mode.
  bool OnExitGameKey(InputAction& action, int state);
  void Show();
  // Takes the menu out of the GUI and leaves GUI mode unless the glass is open.
  void Hide();
  // Puts the quit question up in the GUI root (the front end's "Quit").
  void AskQuit();
  void OnButton(Button& button);
  void OnConfirm(bool ok);

  // Frame steps: the children's update while visible; the dialog alone while it is up, else the
  // backdrop and the buttons.
  void FrameUpdate(double dt);
  void RenderOnTop();
  // The tree's own slots do nothing: the frame updates and draws the menu on top of the GUI.
  void Update(double) override {}
  void Render() override {}
  bool OnMouseAction(GuiVector, InputAction&, int) override { return true; }

  bool IsVisible() const { return mVisible; }
  bool IsQuitRequested() const { return mQuitRequested; }

  DialogMenu mDialog;
  Button mHelp;
  Button mOptions;
  Button mQuit;
  Button mResume;

private:
  std::unique_ptr<SpriteBatch> mBatch;
  Texture* mBackdrop;
  bool mVisible = false;
  bool mQuitRequested = false;
};

// The pause menu; null before start-up creates it and after shutdown.
extern ExitMenu* gExitMenu;
