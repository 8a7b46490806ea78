/*
 * Lays out three fixed screen bars, scales the player's vitals into their fill and draws them. The
 * constructor sets positions and textures once, Update refreshes the values and layout, and Render
 * draws whatever the last Update left. Without a texture manager at construction no textures are
 * assigned, and Render skips a bar whose fill texture is null.
 */
#include "Client/Player/PlayerHud.h"

#include "Client/Gui/GUIManager.h"
#include "Client/Render/TextureManager.h"

namespace
{
constexpr float kPercent = 0.01f;

void Place(ProgressBar& bar, float x, float y, float width, float height, const char* fill)
{
  bar.mPosition = GuiVector{x, y};
  bar.mSize = GuiVector{width, height};
  if (gTextureManager == nullptr)
    return;
  bar.mBackground = gTextureManager->GetTexture("textures\\HealthbarBackground.dds", true);
  bar.mFill = gTextureManager->GetTexture(fill, true);
}
} // namespace

PlayerHud::PlayerHud()
{
  Place(mEndurance, 1240, 1031, 300, 15, "textures\\healthbarYellow.dds");
  Place(mFood, 1240, 1051, 300, 15, "textures\\healthbarGreen.dds");
  Place(mHealth, 428, 1031, 755, 35, "textures\\healthbarRed.dds");
}

void PlayerHud::Update(const UserMessages::Vitals& vitals)
{
  // Scales 0..100 to 0..1, so a health of 50 becomes 0.5; nothing is clamped here.
  mHealth.mValue = vitals.mHealth * kPercent;
  mEndurance.mValue = vitals.mEndurance * kPercent;
  mFood.mValue = vitals.mFood * kPercent;
  for (ProgressBar* bar : {&mHealth, &mEndurance, &mFood})
    bar->Layout();
}

void PlayerHud::Render()
{
  if (gGUIManager == nullptr || !gGUIManager->mVisible)
    return;
  for (ProgressBar* bar : {&mHealth, &mEndurance, &mFood})
    if (bar->mFill != nullptr)
      bar->Render();
}
