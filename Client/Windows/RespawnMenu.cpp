/*
 * Runs the death window from two sides: Show and CountDown set and lower the remaining time, while
 * Update turns that time into either a bar or an attached button and Render draws to match. Init
 * has to run before the first Render, since it places the bar and the border. The glass panel is
 * registered when Show finds none, and its callbacks attach this window to the glass or detach it.
 */
#include "Client/Windows/RespawnMenu.h"

#include "Client/Render/TextureManager.h"
#include "Client/Sound/MusicManager.h"
#include "Client/Windows/WindowPanel.h"
#include "Shared/Protocol/ClientMessages.h"

#include <algorithm>
#include <cmath>

RespawnMenu::RespawnMenu()
{
  mFocusable = false;
  mRespawn.Place({820.0f, 400.0f}, "Respawn");
  mRespawn.mCallback = Callback<void(Button&)>::Bind<&RespawnMenu::OnRespawn>(this);
  mText.AddTextAt("You have died!", {820.0f, 360.0f}, TextColour{});
}

RespawnMenu::~RespawnMenu()
{
  RemoveWindowPanel(mPanel);
}

void RespawnMenu::Init()
{
  mBar.mPosition = {760.0f, 400.0f};
  mBar.mSize = {318.0f, 30.0f};
  if (gTextureManager != nullptr)
  {
    mBar.mFill = gTextureManager->GetTexture("textures\\healthbar.dds", true);
    mBar.mBackground = gTextureManager->GetTexture("textures\\HealthbarBackground.dds", true);
  }
  mBar.Layout();
  mBorder.SetRect({740.0f, 330.0f}, {360.0f, 180.0f});
}

float RespawnMenu::BarValue(float remaining, float delay)
{
  // Written as a negation so that a NaN delay also gives 0. With 3 s left of 12 the bar stands at
  // 0.25; more time left than the delay gives 1.
  if (!(delay > 0.0f) || !std::isfinite(remaining))
    return 0.0f;
  return std::clamp(remaining / delay, 0.0f, 1.0f);
}

void RespawnMenu::Show(float remaining, float delay)
{
  if (gMusic != nullptr)
    gMusic->PlayDeathMusic();
  mRemaining = std::isfinite(remaining) ? std::max(remaining, 0.0f) : 0.0f;
  mDelay = delay;
  mShown = true;
  if (gGlass == nullptr)
    return;
  // Each Show adds one lock and OnRespawned takes none back, so the release has to come from
  // outside this class.
  ++gGlass->mLockCount;
  if (mPanel == nullptr)
    mPanel = RegisterWindowPanel<&RespawnMenu::OnGlassShow, &RespawnMenu::OnGlassHide, &RespawnMenu::OnGlassClose>(
      this, kPanelName, kPanelId);
  gGlass->ShowPanel(mPanel);
}

void RespawnMenu::OnRespawned()
{
  mShown = false;
}

void RespawnMenu::CountDown(float dt)
{
  if (mRemaining > 0.0f)
    mRemaining = std::max(mRemaining - dt, 0.0f);
}

void RespawnMenu::OnRespawn(Button&)
{
  if (mSend.IsSet() == 0)
    mSend(EncodeRespawn());
}

void RespawnMenu::OnGlassShow(GlassPanel&)
{
  if (gGlass != nullptr)
    gGlass->AddChild(this);
}

void RespawnMenu::OnGlassHide(GlassPanel&)
{
  if (gGlass != nullptr && Parent() == gGlass)
    gGlass->RemoveChild(this);
}

void RespawnMenu::OnGlassClose(GlassPanel& panel)
{
  RemoveClosedPanel(mPanel, panel);
}

void RespawnMenu::Update(double dt)
{
  // mButtonAttached holds the last frame's choice, so the button is added or removed once per
  // change and not on each frame.
  bool passed = mRemaining <= 0.0f;
  if (passed && !mButtonAttached)
    AddChild(&mRespawn);
  else if (!passed && mButtonAttached)
    RemoveChild(&mRespawn);
  mButtonAttached = passed;
  mBar.mValue = BarValue(mRemaining, mDelay);
  mBar.Layout();
  GuiBase::Update(dt);
}

void RespawnMenu::Render()
{
  mText.Render();
  if (!mButtonAttached && mBar.mFill != nullptr)
    mBar.Render();
  mBorder.Render();
  GuiBase::Render();
}
