#pragma once
// The client's one big window: a tinted glass pane at the bottom of the screen that, closed, is
// just tall enough for the console lines above the bottom bar and, open, slides up over most of
// the screen and shows one of its registered panels, one tab per panel. Every game window is a
// panel; showing one opens the glass and GUI mode. The pane's contents (divider, HUD, console,
// panels, tab row) are drawn into an off-screen texture laid out in ordinary GUI units over
// (295, 50) to (1580, 1080); the bottom part of that texture is shown, so the contents slide up
// and down with the pane. While the lock counter is above 0 (the front end, a dead player) the
// glass cannot be closed.
//
// One global instance (gGlass), a child of the GUI manager, created and initialised by start-up
// and destroyed at shutdown. Main thread only.

#include "Client/Gui/Button.h"
#include "Client/Gui/GlassPanel.h"
#include "Client/Gui/GuiBase.h"
#include "Client/Gui/TabList.h"
#include "Client/Render/DepthTexture.h"
#include "Client/Render/RenderTexture.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Network/Callback.h"

#include <array>
#include <map>
#include <memory>
#include <string>

class InputAction;
class SpriteBatch;
class Texture;

// What the closed pane needs of the console to leave room for its lines.
struct GlassConsoleView
{
  int mShownLineLimit = 0;
  bool mInputActive = false;
  int mLinesHeld = 0;
};

class GUIGlass : public GuiBase
{
public:
  using Colour = std::array<float, 4>; // red, green, blue, alpha

  static constexpr float kOpenHeight = 1040.0f;
  static constexpr float kInitialHeight = 1024.0f;
  // The closed pane's height above the console lines: the bottom bar and margins.
  static constexpr float kClosedMargin = 87.0f;

  GUIGlass();
  ~GUIGlass() override;

  // The quads and textures, the place under the GUI manager, the off-screen colour and depth
  // textures and their matrix, then the eight colour settings. Negative, after "Could not
  // initialize GUI texture" or "Could not initialize GUI depth map", when a texture cannot be
  // made: the glass then draws nothing (and reads no colours) but keeps its panels and input.
  int Init();
  // Registers a panel with empty callbacks under its id, or returns the one already registered
  // there (with a log line). While open, a panel sorting before the shown one moves the shown
  // index so the same panel stays shown.
  GlassPanel* AddPanel(const std::string& name, int id);
  // Unregisters and deletes the panel; the shown one is hidden first and, while open, its
  // neighbour shown in its place. An unregistered panel is logged and left alone.
  void RemovePanel(GlassPanel* panel);
  GlassPanel* FindPanel(int id) const;
  // Selects the panel's tab, hides the shown panel, shows this one and opens the glass (without
  // the close button while locked). An unregistered panel is logged and nothing happens.
  void ShowPanel(GlassPanel* panel);
  // Nothing while locked. Otherwise hides the shown panel, tells every panel the glass closed,
  // leaves GUI mode unless the exit menu is up, and reports window event 0 (GUI closed).
  void Close();
  // The tab row's selection callback.
  void OnTabSelected(ListBox& list);
  void OnCloseButton(Button& button);

  bool OnKeyAction(InputAction& action, int state) override;
  // Height and colour toward the open or closed state, the quads, then the children.
  void Update(double dt) override;
  // The pane's contents into the off-screen texture, then the pane, its frame and the bottom
  // bar onto the back buffer. Nothing while the GUI is hidden or the glass has no texture.
  void Render() override;

  // Each colour channel's rate toward its target, in units a second (at least 0.1).
  static float ColourRate(float open, float closed, float current);
  // The console lines the closed pane leaves room for.
  static int ClosedConsoleLines(const GlassConsoleView& console);
  float ClosedHeight() const;
  int ShownIndex() const { return mShownIndex; }
  bool IsOpen() const { return mOpen; }
  bool HasTexture() const { return mColourTexture.GetView() != nullptr; }
  const Matrix& ContentMatrix() const { return mMatrix; }
  const SpriteBatch& Quads() const { return *mBatch; }
  // Index offsets of the five quads in Quads().
  uint32_t ContentQuad() const { return mContentQuad; }
  uint32_t FrameQuad() const { return mFrameQuad; }

  float mHeight = kInitialHeight; // GUI units
  Colour mColour = {0.0f, 0.0f, 0.0f, 1.0f};
  Colour mOpenColour = {};
  Colour mClosedColour = {};
  int mLockCount = 1;
  TabList mTabRow;
  Button mCloseButton;

  // Seams to the game's other parts, each optional. The local player's HUD and the radar draw in
  // a game; the console reports its lines and draws them; the exit menu keeps GUI mode open when
  // the glass closes; window events go to the server through the local player.
  Callback<void()> mRenderHud;
  Callback<GlassConsoleView()> mConsoleView;
  Callback<void()> mRenderConsole;
  Callback<void()> mRenderRadar;
  Callback<bool()> mExitMenuShown;
  Callback<void(int event)> mReportWindowEvent;

private:
  // The off-screen textures for the current GUI scale; true when they exist.
  bool EnsureTarget();
  int CreateTarget(uint32_t width, uint32_t height);
  void BuildMatrix();
  void RebuildTabRow();
  // The panel at that tab position, or null.
  GlassPanel* PanelAt(int index) const;
  int TabIndexOf(int id) const;
  void StepColour(double dt);
  void StepHeight(double dt);
  void LayOutQuads();
  void RenderContents();
  void RenderPane();
  static void CallPanel(const Callback<void(GlassPanel&)>& callback, GlassPanel& panel);

  std::map<int, std::unique_ptr<GlassPanel>> mPanels;
  std::unique_ptr<SpriteBatch> mBatch;
  uint32_t mContentQuad = 0;
  uint32_t mFrameQuad = 0;
  uint32_t mBottomQuad = 0;
  uint32_t mBottomRadarQuad = 0;
  uint32_t mDividerQuad = 0;
  Texture* mFrameTexture = nullptr;
  Texture* mBottomTexture = nullptr;
  Texture* mBottomRadarTexture = nullptr;
  Texture* mDividerTexture = nullptr;
  bool mOpen = false;
  int mShownIndex = -1;
  RenderTexture mColourTexture;
  DepthTexture mDepthTexture;
  Matrix mMatrix;
  InputAction* mExitMenu;
  InputAction* mMenuLeft;
  InputAction* mMenuRight;
  InputAction* mMenuTab;
};

// The glass; null before start-up creates it and after shutdown.
extern GUIGlass* gGlass;
