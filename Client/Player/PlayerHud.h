#pragma once
// The local player's heads-up display: the health, endurance and food bars at the bottom of the
// screen with the health and food icons beside them, laid out from the vitals every frame and
// drawn by the glass while the interface is shown, and the full-screen scope overlay drawn while
// aiming through a scoped weapon. Built at game start (it needs the renderer's buffer pool and
// textures). Main thread only.

#include "Client/Gui/ProgressBar.h"
#include "Client/Render/SpriteBatch.h"
#include "Shared/Protocol/UserMessages.h"

#include <cstdint>

class Texture;

class PlayerHud
{
public:
  // The bars ("textures\healthbar*.dds"), the icons and the scope with their textures; a missing
  // texture draws nothing.
  PlayerHud();
  // The bars' fill from the vitals (0..100).
  void Update(const UserMessages::Vitals& vitals);
  // Bars and icons, while the interface is shown.
  void Render();
  void RenderScope();

  ProgressBar mHealth;
  ProgressBar mEndurance;
  ProgressBar mFood;
  // The scope and the icons, in the interface's 1920 x 1080 units.
  SpriteBatch mQuads;
  uint32_t mScopeQuad = 0;
  uint32_t mFoodIconQuad = 0;
  uint32_t mHealthIconQuad = 0;
  Texture* mScopeTexture = nullptr;
  Texture* mFoodIcon = nullptr;
  Texture* mHealthIcon = nullptr;
};
