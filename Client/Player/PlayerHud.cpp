#include "Client/Player/PlayerHud.h"

#include "Client/Gui/GUIManager.h"
#include "Client/Gui/GuiTexture.h"
#include "Client/Render/VertexBufferPool.h"

#include <utility>

namespace
{
constexpr float kPercent = 0.01f;
constexpr float kQuadDepth = 0.1f;

void Place(ProgressBar& bar, float x, float y, float width, float height, const char* fill)
{
  bar.mPosition = GuiVector{x, y};
  bar.mSize = GuiVector{width, height};
  bar.mBackground = LoadGuiTexture("textures\\HealthbarBackground.dds");
  bar.mFill = LoadGuiTexture(fill);
}
} // namespace

PlayerHud::PlayerHud()
    : mQuads(*gVertexBufferPool)
{
  mScopeQuad = mQuads.AddQuad(0, 0, 1920, 1080, kQuadDepth);
  mFoodIconQuad = mQuads.AddQuad(1213, 1031, 32, 34, kQuadDepth);
  mHealthIconQuad = mQuads.AddQuad(405, 1032, 16, 32, kQuadDepth);
  mScopeTexture = LoadGuiTexture("Textures\\Scope.dds");
  mFoodIcon = LoadGuiTexture("Textures\\Food Energy Icon.dds");
  mHealthIcon = LoadGuiTexture("Textures\\Health Icon.dds");
  Place(mEndurance, 1240, 1031, 300, 15, "textures\\healthbarYellow.dds");
  Place(mFood, 1240, 1051, 300, 15, "textures\\healthbarGreen.dds");
  Place(mHealth, 428, 1031, 755, 35, "textures\\healthbarRed.dds");
}

void PlayerHud::Update(const UserMessages::Vitals& vitals)
{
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
  using Icon = std::pair<Texture*, uint32_t>;
  for (auto [texture, quad] : {Icon{mFoodIcon, mFoodIconQuad}, Icon{mHealthIcon, mHealthIconQuad}})
    if (texture != nullptr)
    {
      BindGuiTexture(texture);
      DrawGuiQuad(mQuads, quad);
    }
}

void PlayerHud::RenderScope()
{
  BindGuiTexture(mScopeTexture);
  DrawGuiQuad(mQuads, mScopeQuad);
}
