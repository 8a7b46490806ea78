#pragma once
// The root of the interface tree and the switch between GUI mode (the pointer drives the
// interface, the system cursor shows) and free look (the cursor is hidden and re-centred, its
// motion turns the camera). While GUI mode is open the manager takes every click, double click
// and wheel notch and hands them to the tree, so gameplay never sees them; "Mouse Hover" goes to
// the tree once a frame. Every input action is offered to the tree first (the input manager's
// GUI dispatch). It also holds the crosshair quad that the frame draws while GUI mode is closed.
// One global instance, created by start-up after the input manager and the renderer. Main thread.

#include "Client/Gui/GuiBase.h"
#include "Client/Gui/GuiDrawList.h"
#include "Shared/Network/Callback.h"

#include <memory>
#include <string>

class InputAction;
class SpriteBatch;
class Texture;

class GUIManager : public GuiBase
{
public:
  static constexpr float kCrosshairSize = 64.0f;

  // Reads "Restore Mouse Position", looks up its actions and installs the tree as the input
  // manager's first receiver of every action.
  GUIManager();
  ~GUIManager() override;

  // Enters GUI mode: subscribes the pointer actions; with "Restore Mouse Position" the cursor
  // goes back to where it was when GUI mode last closed (the first opening leaves it where it is).
  void Open();
  // Leaves GUI mode and remembers the cursor in window pixels.
  void Close();
  // Cursor shown or hidden and re-centred, the hover dispatch, then the children.
  void Update(double dt) override;
  // The children, gathered into one draw list: one draw per run of quads with one texture.
  void Render() override;
  // The crosshair quad with its texture, for the frame to draw while GUI mode is closed and the
  // GUI is visible.
  void RenderCrosshair();
  // The draws the last Render issued, and the quads they drew.
  uint32_t LastDrawCount() const { return mDrawList.LastDrawCount(); }
  uint32_t LastQuadCount() const { return mDrawList.LastQuadCount(); }
  // Plays the interface click through the sound seam, when one is installed.
  void PlayClick() const;

  // The pointer in GUI units, as the input manager keeps it.
  static GuiVector Pointer();

  bool OnMenuClick(InputAction& action, int state);
  bool OnRightClick(InputAction& action, int state);
  bool OnDoubleClick(InputAction& action, int state);
  bool OnScroll(InputAction& action, int state);

  GuiBase* mCapture = nullptr; // the element that dragged the pointer, not owned
  bool mVisible = true;
  bool mOpen = false;
  bool mCursorShown = true;
  int mSavedCursorX = 0; // window pixels
  int mSavedCursorY = 0;
  bool mCursorSaved = false; // GUI mode has closed once
  bool mRestoreMousePosition = false;
  // Plays a 2-D sound by name; installed by the sound manager's owner.
  Callback<void(const std::string& name)> mPlaySound2D;

private:
  bool DispatchAction(InputAction& action, int state);
  void ShowCursor(bool show);

  GuiDrawList mDrawList;
  std::unique_ptr<SpriteBatch> mCrosshairBatch;
  uint32_t mCrosshairQuad = 0;
  Texture* mCrosshairTexture = nullptr;
  InputAction* mMenuClick;
  InputAction* mRightClick;
  InputAction* mDoubleClick;
  InputAction* mHover;
  InputAction* mScrollUp;
  InputAction* mScrollDown;
};

// The one GUI manager; null before start-up creates it and after shutdown.
extern GUIManager* gGUIManager;
