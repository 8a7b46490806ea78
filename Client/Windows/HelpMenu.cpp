/*
 * Fills a glass window with lines of text: either the readme, kept in memory from construction on,
 * or a description built on request from the item and creature tables. Each description request
 * first opens the window and empties it, then adds its lines and, for a material, picks a texture
 * slice to draw as a preview. The glass reports back through the panel callbacks, which attach the
 * window, detach it and restore the readme. The open flag follows both the callers and those
 * callbacks, so hiding the panel by other means also clears it.
 */
#include "Client/Windows/HelpMenu.h"

#include "Client/Gui/GUIGlass.h"
#include "Client/Gui/GuiTexture.h"
#include "Client/Input/InputAction.h"
#include "Client/Input/InputManager.h"
#include "Client/Render/GUIShader.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/Terrain/VoxelRender.h"
#include "Client/Windows/InventoryText.h"
#include "Client/Windows/WindowPanel.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Foundation/TextHelpers.h"

#include <fstream>

HelpMenu* gHelpMenu = nullptr;

namespace
{
constexpr GuiVector kWindowPosition{310.0f, 69.0f};
constexpr GuiVector kWindowSize{1250.0f, 760.0f};
constexpr float kTitleRoom = 32.0f;
} // namespace

HelpMenu::HelpMenu(InputManager& input, const SettingsFile& settings, const std::string& programFolder)
    : mMenuUp(&input.GetAction("Menu Up"))
    , mMenuDown(&input.GetAction("Menu Down"))
    , mPreviewQuad(gVertexBufferPool ? std::make_unique<SpriteBatch>(*gVertexBufferPool) : nullptr)
{
  mFocusable = false;
  mPosition = kWindowPosition;
  mSize = kWindowSize;
  input.GetAction("Help").Subscribe(InputAction::Subscriber::Bind<&HelpMenu::OnHelpKey>(this));
  bool startOpen = false;
  settings.GetBoolEx("Start With Help Open", startOpen);
  mReadme = ReadReadme(programFolder + kReadmeName);
  // The text starts below the title strip and loses the same height: y is 69 + 32 = 101 and the
  // height 760 - 32 = 728, so the lower edge stays on the window's edge.
  mText.mPosition = {mPosition.mX, mPosition.mY + kTitleRoom};
  mText.mSize = {mSize.mX, mSize.mY - kTitleRoom};
  mText.mScrollBar.mPosition = {mPosition.mX + mSize.mX - TextBox::kBarRoom, mText.mPosition.mY};
  mText.mScrollBar.mSize = {TextBox::kBarRoom, mText.mSize.mY};
  AddChild(&mText);
  mPanel = RegisterWindowPanel<&HelpMenu::OnPanelShow, &HelpMenu::OnPanelHide, &HelpMenu::OnGlassClose>(
    this, kPanelName, kPanelId);
  // OnPanelShow adds no text of its own, so the readme has to be in place even when the window
  // does not start open.
  mText.AddLines(mReadme);
  mPreviewLabel.AddText("Preview: ", {365.0f, 615.0f}, 365.0f, TextColour{});
  // The border leaves 7 units around the preview on each side: 353 + 7 = 360, 643 + 7 = 650 and
  // 154 - 14 = 140. Move the border and the quad below together.
  mPreviewBorder.SetRect({353.0f, 643.0f}, {154.0f, 154.0f});
  if (mPreviewQuad)
    mPreviewQuad->AppendQuad(360.0f, 650.0f, 140.0f, 140.0f, 0.3f, 0.3f, 0.7f, 0.7f);
  // One parent at a time: the window opened at start-up lives in the glass, like every other
  // opening, so it is never held by the GUI root and the glass at once.
  if (startOpen)
    Open();
}

HelpMenu::~HelpMenu()
{
  // The input manager is reached through the global here, not the constructor's reference, so that
  // the step is skipped when the global is already null.
  if (gInput != nullptr)
    gInput->GetAction("Help").Unsubscribe(InputAction::Subscriber::Bind<&HelpMenu::OnHelpKey>(this));
  RemoveWindowPanel(mPanel);
}

std::vector<std::string> HelpMenu::ReadReadme(const std::string& path)
{
  std::vector<std::string> lines;
  std::ifstream file(path);
  if (!file)
  {
    LOG_ERROR(std::string("Could not open ") + kReadmeName);
    return lines;
  }
  size_t bytes = 0;
  std::string line;
  while (std::getline(file, line))
  {
    // The added 1 stands for the newline that getline removes. The count is taken before the
    // carriage return is dropped, so it follows the size of the file and not that of the kept
    // text.
    bytes += line.size() + 1;
    // The line that would pass the limit is left out whole. With 1048570 bytes counted, a line of
    // 5 characters brings the count to 1048576 and is kept, while one of 6 ends the reading.
    if (bytes > kMaxReadmeBytes)
    {
      LOG_WARNING(std::string(kReadmeName) + " is longer than " + std::to_string(kMaxReadmeBytes) +
                  " bytes; the help shows its beginning");
      break;
    }
    // Lines with Windows endings keep their carriage return when the stream does not translate it,
    // and it would otherwise end up in the shown text.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

// An already open window is left alone, so a description on show is not replaced by the readme.
// After the panel was hidden, mOpen is false and this brings the readme, not the last description.
void HelpMenu::Open()
{
  if (mOpen)
    return;
  mOpen = true;
  if (gGlass != nullptr && mPanel != nullptr)
    gGlass->ShowPanel(mPanel);
  ShowReadme();
}

bool HelpMenu::OnHelpKey(InputAction&, int state)
{
  if (state != eInputPress)
    return true;
  if (!mOpen)
    Open();
  else
  {
    mOpen = false;
    if (gGlass != nullptr)
      gGlass->Close();
  }
  return true;
}

// The panel is only shown when the window was not open, but the text and the preview are reset
// every time, so one description can follow another without mixing their lines.
void HelpMenu::StartDescription()
{
  if (!mOpen)
  {
    mOpen = true;
    if (gGlass != nullptr && mPanel != nullptr)
      gGlass->ShowPanel(mPanel);
  }
  mText.Clear();
  mPreview = false;
}

void HelpMenu::ShowReadme()
{
  mText.Clear();
  mText.AddLines(mReadme);
  mPreview = false;
}

// The slice is written only for a material that the table knows; otherwise the caller's value
// stands. The caller must therefore set it to a negative number beforehand to mean no preview.
void HelpMenu::DescribeItem(ObjectID id, std::vector<std::string>& lines, int32_t& previewSlice)
{
  DescribeItemType(id, lines);
  if (id.mType == eMaterial)
    if (const MaterialData* material = gMaterials ? gMaterials->GetMaterial(id.mID) : nullptr)
      previewSlice = material->mTopTextureIndex;
}

void HelpMenu::ShowItemInfo(ObjectID id)
{
  StartDescription();
  std::vector<std::string> lines;
  int32_t slice = -1;
  DescribeItem(id, lines, slice);
  if (lines.empty())
    LOG_WARNING("The help has no description of item " + std::to_string(int(id.mType)) + "/" + std::to_string(id.mID));
  // Slice 0 is a valid texture, so only the preset -1 or another negative index turns the preview
  // off.
  mPreview = slice >= 0;
  mPreviewSlice = slice;
  mText.AddLines(lines);
}

void HelpMenu::ShowCreatureInfo(uint32_t npcType)
{
  StartDescription();
  // The lookup comes after the window has opened, so an unknown type leaves an open window with no
  // text, and a log line.
  const NPCData* npc = gNPCs ? gNPCs->GetNPCType(npcType) : nullptr;
  if (npc == nullptr)
  {
    LOG_WARNING("The help has no creature of type " + std::to_string(npcType));
    return;
  }
  mText.AddLines({"Name: " + npc->mName, "Description: " + npc->mDescription,
                  "Average HP: " + FloatToString(npc->mHP, 0), "Peircing Armor: " + FloatToString(npc->mPiercingArmor, 0),
                  "Blunt Armor: " + FloatToString(npc->mBluntArmor, 0)});
}

void HelpMenu::OnPanelShow(GlassPanel&)
{
  if (gGlass != nullptr)
    gGlass->AddChild(this);
  mOpen = true;
}

// The parent is checked before the removal because the window may not be attached to the glass at
// this time. The text stays as it is; only the closing of the glass restores the readme.
void HelpMenu::OnPanelHide(GlassPanel&)
{
  mOpen = false;
  if (gGlass != nullptr && Parent() == gGlass)
    gGlass->RemoveChild(this);
}

void HelpMenu::OnGlassClose(GlassPanel&)
{
  ShowReadme();
}

// Actions other than the two scroll keys return false, while their releases and presses at either
// end of the text return true. The position stays between 0 and mTotal - mPage: with 50 lines in
// total and a page of 20, scrolling down stops at 30. The text must be refreshed after each change
// to follow the bar.
bool HelpMenu::OnKeyAction(InputAction& action, int state)
{
  bool up = &action == mMenuUp;
  if (!up && &action != mMenuDown)
    return false;
  if (state != eInputPress && state != eInputRepeat)
    return true;
  ScrollBar& bar = mText.mScrollBar;
  if (up && bar.mScrollPosition >= 1)
    --bar.mScrollPosition;
  else if (!up && bar.mVisible && bar.mScrollPosition < bar.mTotal - bar.mPage)
    ++bar.mScrollPosition;
  else
    return true;
  mText.Refresh();
  return true;
}

void HelpMenu::Update(double dt)
{
  mText.Update(dt);
}

void HelpMenu::Render()
{
  mText.Render();
  if (!mPreview || !mPreviewQuad || gGraphics == nullptr || gGlass == nullptr || gVoxelRender == nullptr)
    return;
  GUIShader* shader = gGraphics->GetGuiShader();
  // Draws queued so far belong to the shader state bound before, so they go out before the texture
  // array is bound. The quad is flushed in the same way before the ordinary binding returns for
  // the border and label.
  FlushGuiDraws();
  // A negative result skips the quad alone; the border and the label are still drawn.
  if (shader != nullptr && shader->BindArray(gGlass->ContentMatrix(), mPreviewSlice) >= 0)
  {
    BindGuiView(gVoxelRender->TerrainMaterials());
    DrawGuiBatch(*mPreviewQuad);
    FlushGuiDraws();
    shader->Bind(gGlass->ContentMatrix());
  }
  mPreviewBorder.Render();
  mPreviewLabel.Render();
}
