/*
 * Keeps a registry of panels in id order, slides and tints one pane as it opens and closes, and
 * draws it in two passes. ShowPanel, Close and RemovePanel change the open flag and the shown
 * index; Update then moves height and colour toward that state and rewrites the quads that depend
 * on them; Render fills the off-screen texture and lays it on the back buffer. The shown index is
 * a position in the ordered map, not an id, so adding or removing a panel can shift it. Panel
 * callbacks may re-enter the registry, so panels are looked up again after one has run.
 */
#include "Client/Gui/GUIGlass.h"

#include "Client/Gui/GUIManager.h"
#include "Client/Gui/GuiTexture.h"
#include "Client/Input/InputManager.h"
#include "Client/Render/GUIShader.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/State/ClientState.h"
#include "Client/Text/Font.h"
#include "Client/Text/FontManager.h"
#include "Client/Text/GuiScale.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Platform/Gfx/GfxFormat.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

GUIGlass* gGlass = nullptr;

namespace
{
// The off-screen texture covers this part of GUI space.
constexpr float kContentLeft = 295.0f;
constexpr float kContentTop = 50.0f;
constexpr float kContentWidth = 1285.0f;
constexpr float kContentHeight = 1030.0f;
// The pane's top edge sits this far above the content's.
constexpr float kContentInset = 10.0f;
// The frame overlaps the content by 10 units on both sides: 295 - 10 = 285, and 1285 + 20 = 1305.
constexpr float kFrameLeft = 285.0f;
constexpr float kFrameWidth = 1305.0f;
// Opening eases in toward this height (fast from low, 400 units a second near the top).
constexpr float kOpenEaseHeight = 1090.0f;
constexpr float kOpenSpeed = 8.0f;
constexpr float kCloseSpeed = 8.0f;
constexpr float kMinimumCloseRate = 500.0f;
constexpr float kMinimumColourRate = 0.1f;
constexpr float kBottomBarU0 = 0.13037109375f;
constexpr float kBottomBarU1 = 0.8359375f;

// The first index is the state as Init counts it (0 open, 1 closed), the second the channel in the
// order of Colour.
const char* const kColourKeys[2][4] = {
  {"Gui Red Open", "Gui Green Open", "Gui Blue Open", "Gui Alpha Open"},
  {"Gui Red Closed", "Gui Green Closed", "Gui Blue Closed", "Gui Alpha Closed"},
};

// Lands exactly on the target once it is within one step, so it cannot overshoot or oscillate:
// 1030 toward 1040 with a step of 16 gives 1040. The step must not be negative, or the value moves
// away.
float MoveToward(float value, float target, float step)
{
  if (std::fabs(target - value) <= step)
    return target;
  return value < target ? value + step : value - step;
}

// Down to the physical pixel grid of one axis.
float Snap(float value, float scale)
{
  // The scale is GUI units per physical pixel. At 1.5, 295 becomes floor(196.67) * 1.5 = 294.
  return std::floor(value / scale) * scale;
}
} // namespace

// The input manager and the vertex buffer pool are dereferenced here, so both must exist before
// the glass is created.
GUIGlass::GUIGlass()
    : mBatch(std::make_unique<SpriteBatch>(*gVertexBufferPool))
    , mExitMenu(&gInput->GetAction("Exit Menu"))
    , mMenuLeft(&gInput->GetAction("Menu Left"))
    , mMenuRight(&gInput->GetAction("Menu Right"))
    , mMenuTab(&gInput->GetAction("Menu Tab"))
{
  mFocusable = false;
  mTabRow.mPosition = {290.0f, 50.0f};
  mTabRow.mSize = {1282.0f, 850.0f};
  mTabRow.mList.SetRect({325.0f, 67.0f}, {1282.0f, 850.0f});
  mTabRow.mFirstTabOffset = 15.0f;
  mTabRow.mList.mSelectCallback = Callback<void(ListBox&)>::Bind<&GUIGlass::OnTabSelected>(this);
  mCloseButton.mPosition = {1516.0f, 57.0f};
  mCloseButton.mSize = {30.0f, 36.0f};
  mCloseButton.SetText("X");
  mCloseButton.mCallback = Callback<void(Button&)>::Bind<&GUIGlass::OnCloseButton>(this);
  // The content and frame quads start empty because their size follows mHeight; LayOutQuads fills
  // them at the end of this constructor and again on each Update. The other three keep the
  // rectangles given here.
  mContentQuad = mBatch->AppendQuad(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
  mFrameQuad = mBatch->AppendQuad(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
  mBottomQuad = mBatch->AppendQuad(215.0f, 1016.0f, 1440.0f, 64.0f, kBottomBarU0, 0.0f, kBottomBarU1, 1.0f);
  mBottomRadarQuad = mBatch->AppendQuad(215.0f, 840.0f, 1440.0f, 256.0f, kBottomBarU0, 0.0f, kBottomBarU1, 1.0f);
  mDividerQuad = mBatch->AppendQuad(310.0f, 830.0f, 1255.0f, 16.0f, 0.0f, 0.0f, 1.0f, 1.0f);
  LayOutQuads();
}

GUIGlass::~GUIGlass() = default;

int GUIGlass::Init()
{
  mFrameTexture = LoadGuiTexture("Textures\\Gui Glass Bare.dds");
  mBottomTexture = LoadGuiTexture("Textures\\Gui Bottom.dds");
  mBottomRadarTexture = LoadGuiTexture("Textures\\Gui Bottom Radar.dds");
  mDividerTexture = LoadGuiTexture("Textures\\DividerLine.dds");
  // Joined to the tree before the textures are made, so the early return below still leaves the
  // glass attached.
  if (gGUIManager != nullptr)
    gGUIManager->AddChild(this);
  GuiScale scale = CurrentGuiScale();
  if (int result = CreateTarget(uint32_t(kContentWidth / scale.mX), uint32_t(kContentHeight / scale.mY)); result < 0)
    return result;
  BuildMatrix();
  for (int state = 0; state < 2; ++state)
    for (int channel = 0; channel < 4; ++channel)
      (state == 0 ? mOpenColour : mClosedColour)[size_t(channel)] =
        gClientSettings != nullptr ? gClientSettings->GetFloat(kColourKeys[state][channel]) : 0.0f;
  return 0;
}

// HasTexture looks at the colour texture alone, so a failed depth texture must release the colour
// one too; otherwise Render would go on with half a target. Having no device counts as a failure.
int GUIGlass::CreateTarget(uint32_t width, uint32_t height)
{
  int result = gDevice != nullptr ? mColourTexture.Create(width, height, eGfxFormatB8G8R8A8Unorm, 1) : -1;
  if (result < 0)
  {
    LOG_ERROR("Could not initialize GUI texture");
    mColourTexture.Release();
    return result;
  }
  result = mDepthTexture.Create(width, height, eGfxFormatD24UnormS8Uint, 1);
  if (result < 0)
  {
    LOG_ERROR("Could not initialize GUI depth map");
    mColourTexture.Release();
    return result;
  }
  return 0;
}

bool GUIGlass::EnsureTarget()
{
  // After a failed creation nothing is retried here, so the error is not logged again each frame.
  if (!HasTexture())
    return false;
  GuiScale scale = CurrentGuiScale();
  // These sizes must be computed exactly as in Init, truncation included (1285 / 1.5 gives 856),
  // or the comparison would fail and the textures be rebuilt every frame.
  uint32_t width = uint32_t(kContentWidth / scale.mX);
  uint32_t height = uint32_t(kContentHeight / scale.mY);
  if (width == mColourTexture.mWidth && height == mColourTexture.mHeight)
    return true;
  if (CreateTarget(width, height) < 0)
    return false;
  BuildMatrix();
  return true;
}

// Maps the content rectangle, in GUI units, onto the whole texture, so children draw with their
// usual screen coordinates. The larger y is passed as the bottom, which makes y grow downward. It
// must be rebuilt when the scale changes, because the corner and size are snapped to pixels.
void GUIGlass::BuildMatrix()
{
  float corner[2] = {kContentLeft, kContentTop};
  float size[2] = {kContentWidth, kContentHeight};
  if (gGraphics != nullptr)
  {
    gGraphics->SnapToPixel(corner);
    gGraphics->SnapToPixel(size);
  }
  mMatrix = Graphics::OrthographicOffCenter(corner[0], corner[0] + size[0], corner[1] + size[1], corner[1], 0.01f, 1.0f);
}

GlassPanel* GUIGlass::AddPanel(const std::string& name, int id)
{
  if (GlassPanel* registered = FindPanel(id))
  {
    LOG_WARNING("Glass panel " + std::to_string(id) + " \"" + name + "\" is already registered as \"" +
                registered->mName + "\"");
    return registered;
  }
  auto panel = std::make_unique<GlassPanel>();
  panel->mId = id;
  panel->mName = name;
  GlassPanel* added = panel.get();
  mPanels.emplace(id, std::move(panel));
  RebuildTabRow();
  // With ids 10, 20, 30 and 20 shown (index 1), adding 15 gives it position 1, so the shown index
  // becomes 2 and still means 20. Adding 25 gives position 2 and changes nothing.
  if (mOpen && mShownIndex >= 0 && TabIndexOf(id) <= mShownIndex)
  {
    ++mShownIndex;
    mTabRow.mList.mSelection = mShownIndex;
  }
  return added;
}

// The panel leaves the registry before its hide callback runs, so an owner that removes or
// shows panels from that callback finds the registry as it will be.
void GUIGlass::RemovePanel(GlassPanel* panel)
{
  // The id is read through the pointer before the registry is checked, so the caller must pass
  // null or a panel that still exists.
  if (panel == nullptr || FindPanel(panel->mId) != panel)
  {
    LOG_WARNING("Could not find glass panel to remove");
    return;
  }
  const int index = TabIndexOf(panel->mId);
  const bool shown = mShownIndex >= 0 && index == mShownIndex;
  auto entry = mPanels.find(panel->mId);
  // Ownership moves out of the map so that the panel outlives its hide callback; it is deleted
  // when this function returns.
  std::unique_ptr<GlassPanel> removed = std::move(entry->second);
  mPanels.erase(entry);
  // The size is already one smaller, so equality means the last tab went. With ids 10, 20, 30:
  // removing a shown 30 moves the index from 2 to 1 (20); removing a shown 20 leaves it at 1, now
  // 30; removing 10 while 30 is shown moves it from 2 to 1. Removing the only panel gives -1.
  if (shown && !mPanels.empty() && index == int(mPanels.size()))
    --mShownIndex;
  else if (shown)
    mShownIndex = mPanels.empty() ? -1 : mShownIndex;
  else if (mShownIndex >= 0 && index < mShownIndex)
    --mShownIndex;
  mTabRow.mList.mSelection = std::max(mShownIndex, 0);
  RebuildTabRow();
  if (!shown)
    return;
  const int next = mShownIndex;
  // The panel now at the shown index was never shown: it gets no hide.
  mShownIndex = -1;
  CallPanel(removed->mOnHide, *removed);
  // An index that is no longer -1 means the callback showed a panel itself, and that choice
  // stands. If the callback removed so many panels that nothing is left at this position, PanelAt
  // gives null and ShowPanel just logs it. A closed glass keeps the index without showing
  // anything.
  if (mOpen && next >= 0 && mShownIndex < 0)
    ShowPanel(PanelAt(next));
  else if (mShownIndex < 0)
    mShownIndex = next;
}

GlassPanel* GUIGlass::FindPanel(int id) const
{
  auto found = mPanels.find(id);
  return found != mPanels.end() ? found->second.get() : nullptr;
}

void GUIGlass::ShowPanel(GlassPanel* panel)
{
  if (panel == nullptr || FindPanel(panel->mId) != panel)
  {
    LOG_WARNING("Could not find glass panel to show");
    return;
  }
  // Copied before the hide callback, which may delete the panel. After that the pointer is
  // compared but not followed until the lookup confirms it.
  const int id = panel->mId;
  // While closed there is nothing to hide: Close has already told the shown panel. Asking for the
  // panel already shown hides it and shows it again.
  if (mOpen)
    if (GlassPanel* shown = PanelAt(mShownIndex))
      CallPanel(shown->mOnHide, *shown);
  // The hide callback may have removed the panel to show, or moved the tabs.
  if (FindPanel(id) != panel)
  {
    LOG_WARNING("Glass panel " + std::to_string(id) + " went away before it was shown");
    mShownIndex = -1;
    return;
  }
  // Computed after the hide callback, since removals there shift positions. Assigning the list's
  // selection directly does not go through OnTabSelected, so there is no recursion.
  mShownIndex = TabIndexOf(id);
  mTabRow.mList.mSelection = mShownIndex;
  // On the first showing this runs while mOpen is still false. The test after it also catches a
  // callback that opened the glass itself, so the children are not added a second time.
  CallPanel(panel->mOnShow, *panel);
  if (mOpen)
    return;
  if (mLockCount <= 0)
    AddChild(&mCloseButton);
  mOpen = true;
  AddChild(&mTabRow);
  if (gGUIManager != nullptr)
    gGUIManager->Open();
}

void GUIGlass::Close()
{
  if (mLockCount > 0)
    return;
  RemoveChild(&mCloseButton);
  if (mOpen)
  {
    // Cleared before the callbacks, so a RemovePanel made from one of them does not bring up the
    // neighbouring panel.
    mOpen = false;
    // Owners may remove panels from these callbacks: each is looked up again by id.
    const int shownId = PanelAt(mShownIndex) != nullptr ? PanelAt(mShownIndex)->mId : -1;
    // Erasing from the map inside a callback could invalidate the iterator of a direct walk, so
    // the ids are copied first.
    std::vector<int> ids;
    for (const auto& [id, panel] : mPanels)
      ids.push_back(id);
    for (int id : ids)
    {
      if (GlassPanel* panel = FindPanel(id); panel != nullptr && id == shownId)
        CallPanel(panel->mOnHide, *panel);
      // Looked up a second time because the hide call just above may have removed this very panel.
      if (GlassPanel* panel = FindPanel(id))
        CallPanel(panel->mOnGlassClose, *panel);
    }
    RemoveChild(&mTabRow);
    bool exitMenuShown = mExitMenuShown.IsSet() == 0 && mExitMenuShown();
    if (!exitMenuShown && gGUIManager != nullptr)
      gGUIManager->Close();
  }
  // This and the event below also run when the glass was already closed, so each unlocked call
  // reports event 0.
  RebuildTabRow();
  if (mReportWindowEvent.IsSet() == 0)
    mReportWindowEvent(0);
}

void GUIGlass::OnTabSelected(ListBox& list)
{
  const ListItem* item = list.GetSelectedItem();
  // Choosing the tab already shown is ignored; otherwise its panel would be hidden and shown
  // again.
  if (item != nullptr && list.mSelection != mShownIndex)
    ShowPanel(FindPanel(item->mKey));
}

void GUIGlass::OnCloseButton(Button&)
{
  Close();
}

bool GUIGlass::OnKeyAction(InputAction& action, int state)
{
  if (&action == mExitMenu)
  {
    // Declining the action while locked or closed lets it go on to other receivers. While open,
    // its other states are taken as well, though only a press closes.
    if (mLockCount > 0 || !mOpen)
      return false;
    if (state == eInputPress)
      Close();
    return true;
  }
  if (&action == mMenuLeft || &action == mMenuRight)
  {
    if (state == eInputPress || state == eInputRepeat)
    {
      if (&action == mMenuLeft)
        mTabRow.mList.SelectPrevious();
      else
        mTabRow.mList.SelectNext();
    }
    return true;
  }
  // FocusFirst is the fallback when FocusNext returns false, which makes the focus wrap round. The
  // action is not taken, so others still receive it.
  if (&action == mMenuTab && state == eInputPress && gGUIManager != nullptr && !gGUIManager->FocusNext())
    gGUIManager->FocusFirst();
  return false;
}

// Three times the widest gap between the three values, so a full change takes about a third of a
// second: from 0.2 to 0.6 the gap is 0.4, the rate 1.2. The floor keeps the rate above zero when
// all three are equal.
float GUIGlass::ColourRate(float open, float closed, float current)
{
  float spread = std::max({std::fabs(open - closed), std::fabs(current - open), std::fabs(current - closed)});
  return std::max(3.0f * spread, kMinimumColourRate);
}

// With a limit of 5 the ceiling is 6 lines. Active input reserves all 6 whatever is held;
// otherwise 2 held lines take 2, and 10 held take 6.
int GUIGlass::ClosedConsoleLines(const GlassConsoleView& console)
{
  int limit = console.mShownLineLimit + 1;
  return console.mInputActive ? limit : std::min(limit, console.mLinesHeld);
}

// Six lines of 20 units give 6 * 20 + 87 = 207. Without a console or font only the margin remains.
float GUIGlass::ClosedHeight() const
{
  int lines = mConsoleView.IsSet() == 0 ? ClosedConsoleLines(mConsoleView()) : 0;
  const Font* font = gFonts != nullptr ? gFonts->mConsoleFont : nullptr;
  float lineHeight = font != nullptr ? font->LineHeight() : 0.0f;
  return float(std::max(lines, 0)) * lineHeight + kClosedMargin;
}

void GUIGlass::Update(double dt)
{
  StepHeight(dt);
  StepColour(dt);
  LayOutQuads();
  GuiBase::Update(dt);
}

void GUIGlass::StepHeight(double dt)
{
  if (mOpen)
  {
    // Aiming 50 units past the open height keeps the speed from fading to nothing: at 87 it is
    // 1003 * 8 = 8024 units a second, at 1040 still 400. MoveToward stops it at 1040.
    float step = (kOpenEaseHeight - mHeight) * kOpenSpeed * float(dt);
    mHeight = MoveToward(mHeight, kOpenHeight, std::fabs(step));
    return;
  }
  float target = ClosedHeight();
  // Measured from three quarters of the target, so the pane still has speed on arrival. Closing
  // from 1040 to 87 starts at (1040 - 65.25) * 8 = 7798 units a second and ends at the 500
  // minimum. The same formula raises a closed pane when the console needs more lines.
  float rate = std::max(std::fabs(mHeight - 0.75f * target) * kCloseSpeed, kMinimumCloseRate);
  mHeight = MoveToward(mHeight, target, rate * float(dt));
}

void GUIGlass::StepColour(double dt)
{
  const Colour& target = mOpen ? mOpenColour : mClosedColour;
  for (size_t c = 0; c < mColour.size(); ++c)
  {
    float rate = ColourRate(mOpenColour[c], mClosedColour[c], mColour[c]);
    mColour[c] = MoveToward(mColour[c], target[c], rate * float(dt));
  }
}

// Whole pixels, so the texture's texels land on the screen's.
void GUIGlass::LayOutQuads()
{
  GuiScale scale = CurrentGuiScale();
  float pixelHeight = std::floor(mHeight / scale.mY);
  float shown = pixelHeight * scale.mY - kContentInset;
  float x = Snap(kContentLeft, scale.mX);
  float y = Snap(Graphics::kGuiHeight - pixelHeight * scale.mY + kContentInset, scale.mY);
  float width = Snap(kContentWidth, scale.mX);
  float height = Snap(shown, scale.mY);
  float rows = std::floor(kContentHeight / scale.mY);
  // Picks the lowest rows of the texture, as many as fit below the inset. At scale 1 and height
  // 87, 77 rows show and top is 1 - 77 / 1030 = 0.925; at the full 1040 all 1030 show and top is
  // 0.
  float top = 1.0f - std::floor(shown / scale.mY) / rows;
  mBatch->SetQuad(mContentQuad, x, y, width, height, 0.0f, top, 1.0f, 1.0f);
  // The v range grows with the height, so the frame is uncovered from its top edge down instead of
  // stretched: at 520 it ends at 0.5.
  mBatch->SetQuad(mFrameQuad, kFrameLeft, Graphics::kGuiHeight - mHeight, kFrameWidth, mHeight, 0.0f, 0.0f, 1.0f,
                  mHeight / kOpenHeight);
}

void GUIGlass::Render()
{
  if (gGUIManager == nullptr || !gGUIManager->mVisible || gGraphics == nullptr || !EnsureTarget())
    return;
  RenderContents();
  RenderPane();
}

void GUIGlass::RenderContents()
{
  Graphics& graphics = *gGraphics;
  // What the interface gathered before the glass goes to the back buffer first.
  FlushGuiDraws();
  // The texture was last read by the pane; it must not be bound while it is the target.
  gDevice->SetTexture(ePixelStage, 0, nullptr);
  if (graphics.GetGuiShader()->Bind(mMatrix) < 0)
    return;
  GfxTexture* target = mColourTexture.GetView();
  // Bound first, so the clears go through the framebuffer the draws use.
  gDevice->SetRenderTargets({&target, 1}, mDepthTexture.mDepthView);
  // The clear is what tints the pane: the animated colour becomes the background of everything
  // drawn into the texture.
  gDevice->ClearRenderTarget(*target, mColour.data());
  gDevice->ClearDepth(*mDepthTexture.mDepthView, 1.0f);
  graphics.mDepthView = mDepthTexture.mDepthView;
  gDevice->SetViewport(mColourTexture.mViewport);
  if (mOpen)
  {
    BindGuiTexture(mDividerTexture);
    DrawGuiQuad(*mBatch, mDividerQuad);
  }
  if (gGameState == eInGame && mRenderHud.IsSet() == 0)
    mRenderHud();
  if (mRenderConsole.IsSet() == 0)
    mRenderConsole();
  GuiBase::Render();
  // Draws still waiting must reach the texture before RenderPane switches to the back buffer.
  FlushGuiDraws();
}

void GUIGlass::RenderPane()
{
  Graphics& graphics = *gGraphics;
  // The texture has to stop being the target before it is bound for reading, and the full GUI
  // projection replaces the content matrix. The frame is then drawn over the contents, and the
  // bottom bar over both.
  graphics.SetBackBufferRenderTarget();
  graphics.GetGuiShader()->Bind(graphics.mGuiProjection);
  BindGuiView(mColourTexture.GetView());
  DrawGuiQuad(*mBatch, mContentQuad);
  BindGuiTexture(mFrameTexture);
  DrawGuiQuad(*mBatch, mFrameQuad);
  const bool inGame = gGameState == eInGame;
  BindGuiTexture(inGame ? mBottomRadarTexture : mBottomTexture);
  DrawGuiQuad(*mBatch, inGame ? mBottomRadarQuad : mBottomQuad);
  if (inGame && mRenderRadar.IsSet() == 0)
  {
    // Sends the bar out first, so that it cannot cover the radar.
    FlushGuiDraws();
    mRenderRadar();
  }
}

// Items follow the map's order, so a row's position equals the index used by PanelAt and
// TabIndexOf. The selection is left alone; callers that shift positions set it themselves.
void GUIGlass::RebuildTabRow()
{
  std::vector<ListItem>& items = mTabRow.mList.mItems;
  items.clear();
  for (const auto& [id, panel] : mPanels)
    items.push_back(ListItem{id, panel->mName, 0});
}

GlassPanel* GUIGlass::PanelAt(int index) const
{
  if (index < 0 || index >= int(mPanels.size()))
    return nullptr;
  return std::next(mPanels.begin(), index)->second.get();
}

// For an id that is not registered this is the place it would take: among 10, 20, 30, the id 25
// gives 2 and 40 gives 3. A result therefore does not prove that the panel exists.
int GUIGlass::TabIndexOf(int id) const
{
  return int(std::distance(mPanels.begin(), mPanels.lower_bound(id)));
}

void GUIGlass::CallPanel(const Callback<void(GlassPanel&)>& callback, GlassPanel& panel)
{
  // Here, as wherever these callbacks are tested, IsSet() returning 0 is the case in which the
  // call is made.
  if (callback.IsSet() == 0)
    callback(panel);
}
