#pragma once
// The local player's bars at the bottom of the screen: health, endurance and food, each laid out
// from the vitals every frame and drawn by the glass while the interface is shown. Built at game
// start (it needs the renderer's buffer pool and textures). Main thread only.

#include "Client/Gui/ProgressBar.h"
#include "Shared/Protocol/UserMessages.h"

class PlayerHud
{
public:
  // The bars with their textures ("textures\healthbar*.dds"); a missing texture draws nothing.
  PlayerHud();
  // The bars' fill from the vitals (0..100).
  void Update(const UserMessages::Vitals& vitals);
  void Render();

  ProgressBar mHealth;
  ProgressBar mEndurance;
  ProgressBar mFood;
};
