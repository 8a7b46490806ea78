/*
 * Lets the player choose an avatar and previews its model. The list and the two step buttons set
 * one shared index and then call ShowAvatar, which rebuilds the preview for it; Select sends that
 * index to the server. Update advances the animation, Render draws the window, and RenderPreview
 * draws the model in 3-D over it, so it must come after the GUI and put the GUI's render states
 * back. Showing and hiding the panel adds the window to the glass or removes it, and switches the
 * visible flag that gates Update and RenderPreview.
 */
#include "Client/Windows/AvatarMenu.h"

#include "Client/Connection/Connection.h"
#include "Client/Gui/GUIGlass.h"
#include "Client/Lights/LightRecords.h"
#include "Client/Models/DeformedModel.h"
#include "Client/Models/ModelRenderManager.h"
#include "Client/Render/GUIShader.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/GraphicsStateTables.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Text/GuiScale.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Model/ModelManager.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Platform/Gfx/GfxDevice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

AvatarMenu* gAvatarMenu = nullptr;

namespace
{
constexpr float kPreviewAmbient = 0.2f;
} // namespace

AvatarMenu::AvatarMenu()
{
  mFocusable = false;
  mBorders[0].SetRect({350.0f, 150.0f}, {445.0f, 680.0f});
  mBorders[1].SetRect({800.0f, 150.0f}, {340.0f, 680.0f});
  mBorders[2].SetRect({1140.0f, 150.0f}, {425.0f, 680.0f});
  mTitle.AddTextAt("Select Avatar:", {815.0f, 110.0f}, TextColour{});
  mAvatars.SetRect({363.0f, 160.0f}, {419.0f, 660.0f});
  mAvatars.mSelectCallback = Callback<void(ListBox&)>::Bind<&AvatarMenu::OnListSelect>(this);
  mWelcome.mPosition = {1155.0f, 160.0f};
  // Leaves one scaled text line free at the bottom: a line height of 20 at scale 1.5 gives 590 -
  // 30 = 560.
  mWelcome.mSize = {398.0f, 590.0f - mWelcome.mText.LineHeight() * CurrentGuiScale().mY};
  mPrevious.Place({443.0f, 780.0f}, "Previous");
  mNext.Place({640.0f, 780.0f}, "Next");
  mSelect.Place({910.0f, 780.0f}, "Select");
  for (Button* button : {&mPrevious, &mNext, &mSelect})
    button->mCallback = Callback<void(Button&)>::Bind<&AvatarMenu::OnSelect>(this);
  for (GuiBase* child : std::initializer_list<GuiBase*>{&mAvatars, &mWelcome, &mPrevious, &mNext, &mSelect})
    AddChild(child);
}

AvatarMenu::~AvatarMenu()
{
  Close();
}

int32_t AvatarMenu::AvatarCount()
{
  return gNPCs != nullptr ? int32_t(gNPCs->GetAvatarCount()) : 0;
}

void AvatarMenu::Open()
{
  if (gGlass != nullptr)
  {
    if (mPanel == nullptr)
    {
      mPanel = gGlass->AddPanel(kPanelName, kPanelId);
      // Both callbacks are bound before ShowPanel below, so the first showing can already reach
      // them.
      mPanel->mOnShow = Callback<void(GlassPanel&)>::Bind<&AvatarMenu::OnGlassShow>(this);
      mPanel->mOnHide = Callback<void(GlassPanel&)>::Bind<&AvatarMenu::OnGlassHide>(this);
    }
    gGlass->ShowPanel(mPanel);
  }
  LOG_DETAIL("Avatar choice opened with " + std::to_string(AvatarCount()) + " avatars");
  ShowAvatar();
  // Emptied first, since a later Open would otherwise list each avatar twice.
  mAvatars.mItems.clear();
  for (int32_t i = 0; i < AvatarCount(); ++i)
    mAvatars.mItems.push_back({i, gNPCs->GetAvatar(uint32_t(i))->mName, 0});
  // The index outlives an opening, and the content may have fewer avatars by now; -1 then leaves
  // nothing selected.
  mAvatars.mSelection = mIndex < AvatarCount() ? mIndex : -1;
  mWelcome.Clear();
  mWelcome.AddLines({"Welcome to Vostrel.", "", "Please select an avatar.", ""});
  if (AvatarCount() == 0)
  {
    LOG_WARNING("The game's content declares no avatar: there is none to choose");
    mWelcome.AddLines({"This game offers no avatar to choose."});
  }
  mWelcome.Refresh();
}

void AvatarMenu::Close()
{
  if (mPanel == nullptr || gGlass == nullptr)
    return;
  gGlass->RemovePanel(mPanel);
  mPanel = nullptr;
}

void AvatarMenu::OnGlassShow(GlassPanel&)
{
  if (gGlass != nullptr)
    gGlass->AddChild(this);
  mVisible = true;
}

void AvatarMenu::OnGlassHide(GlassPanel&)
{
  mVisible = false;
  ClearFocus();
  if (Parent() != nullptr)
    Parent()->RemoveChild(this);
}

void AvatarMenu::OnSelect(Button& button)
{
  int32_t count = AvatarCount();
  // Step divides by the count, so zero must not reach it.
  if (count == 0)
    return;
  if (&button == &mNext)
    Step(1);
  else if (&button == &mPrevious)
    Step(-1);
  else if (&button == &mSelect && mIndex >= 0 && mIndex < count)
    gConnection->SendToServer(Encode(CreatePlayerPacket{mIndex}));
}

void AvatarMenu::Step(int step)
{
  int32_t count = AvatarCount();
  // The remainder of a negative number is negative or zero in C++, hence the added count. With 5
  // avatars, back from 0 is -1, then 4; forward from 4 is 5, then 0. An index past the end is
  // brought back into range too.
  mIndex = ((mIndex + step) % count + count) % count;
  mAvatars.mSelection = mIndex;
  ShowAvatar();
}

void AvatarMenu::OnListSelect(ListBox& list)
{
  const ListItem* item = list.GetSelectedItem();
  if (item == nullptr)
    return;
  // The key is the avatar's index, set in Open.
  mIndex = item->mKey;
  ShowAvatar();
}

// An avatar without a model file (or whose model does not load) leaves the preview empty.
void AvatarMenu::ShowAvatar()
{
  // Dropped first, so that each early return below leaves the preview empty and not showing the
  // former avatar.
  mPreview.reset();
  if (mIndex < 0 || mIndex >= AvatarCount())
    return;
  const AvatarData* avatar = gNPCs->GetAvatar(uint32_t(mIndex));
  Model* model = avatar->mFileName.empty() || gModelManager == nullptr ? nullptr : gModelManager->GetModel(avatar->mFileName);
  if (model == nullptr)
    return;
  mPreview = std::make_unique<Deformer>();
  mPreview->mModel = model;
  mPreview->PlayAnimation(kPreviewAnimation, true);
}

AvatarMenu::PreviewView AvatarMenu::MakePreviewView(float aspect)
{
  PreviewView view;
  view.mProjection = Matrix::Perspective(0.872665f, aspect, 0.1f, 100.0f);
  // Half a turn about Z, and a quarter turn plus 0.2 radians about X, in the negative direction.
  view.mWorld = Matrix(::RotateZ{std::numbers::pi_v<float>}) *
                Matrix(::RotateX{-(std::numbers::pi_v<float> / 2.0f + 0.2f)});
  // Set after the rotations are multiplied, so that they do not turn the offset.
  view.mWorld.mPos = Fpt3(0.0f, -2.1f, 15.0f);
  Fpt3 light(0.0f, 0.5f, -1.0f);
  // Scaled to length 1: (0, 0.5, -1) has length 1.118 and becomes (0, 0.447, -0.894).
  view.mLightDirection = light * (1.0f / std::sqrt(light.Dot(light)));
  return view;
}

// Over the interface (on a cleared depth), lit by the preview's light alone; then the 2-D states
// and the GUI shader with the GUI matrix come back.
void AvatarMenu::RenderPreview(float aspect)
{
  if (!mVisible || mPreview == nullptr || gModelRenders == nullptr || gGraphics == nullptr)
    return;
  Graphics& graphics = *gGraphics;
  const PreviewView view = MakePreviewView(aspect);
  // The preview's own light, whatever the world's: grey 0.2 ambient and one white sun.
  LightGlobals light;
  std::fill(light.mAmbient, light.mAmbient + 3, kPreviewAmbient);
  std::fill(light.mSunColour, light.mSunColour + 3, 1.0f);
  light.mSunDirection[0] = view.mLightDirection.mX;
  light.mSunDirection[1] = view.mLightDirection.mY;
  light.mSunDirection[2] = view.mLightDirection.mZ;
  graphics.SetDepthState(kDepthTestAndWrite);
  graphics.SetBlendState(kBlendOpaque);
  // Depth left from earlier drawing could otherwise hide the model.
  gDevice->ClearDepth(*graphics.mDepthView, 1.0f);
  DeformedModel::Render(*gModelRenders->GetRenderInstance(mPreview->mModel), *mPreview, view.mProjection, view.mView,
                        view.mWorld, 0, nullptr, &light);
  graphics.SetRasterState(kRasterCullBack);
  graphics.SetDepthState(kDepthOff);
  graphics.SetBlendState(kBlendPremultiplied);
  // The GUI shader is bound again only when the matrices could be set.
  if (graphics.SetMatrices(Matrix(), Matrix(), graphics.mGuiProjection, Fpt3()) >= 0)
    graphics.GetGuiShader()->Bind(graphics.mGuiProjection);
}

void AvatarMenu::Render()
{
  for (Border& border : mBorders)
    border.Render();
  mTitle.Render();
  GuiBase::Render();
}

void AvatarMenu::Update(double dt)
{
  if (!mVisible)
    return;
  if (mPreview != nullptr)
    mPreview->Calc(float(dt));
  GuiBase::Update(dt);
}
