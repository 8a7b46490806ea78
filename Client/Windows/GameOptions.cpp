/*
 * Builds the gameplay page from the running game and writes its values back in two ways. The
 * constructor takes its start values from the glass and the local player where they exist, else
 * from the settings. A moved slider goes through OnSliderChange straight into those live objects.
 * Save pushes the sliders once more, applies the check box, stores everything in the settings and
 * writes the file.
 */
#include "Client/Windows/GameOptions.h"

#include "Client/Gui/GUIGlass.h"
#include "Client/Player/LocalPlayer.h"
#include "Shared/Foundation/SettingsFile.h"

namespace
{
// The three tables and the glass colour share one index, so their channel order must stay the
// same.
const char* const kChannels[4] = {"Red", "Green", "Blue", "Alpha"};
const char* const kOpenKeys[4] = {"GUI Red Open", "GUI Green Open", "GUI Blue Open", "GUI Alpha Open"};
const char* const kClosedKeys[4] = {"GUI Red Closed", "GUI Green Closed", "GUI Blue Closed", "GUI Alpha Closed"};
} // namespace

GameOptions::GameOptions(SettingsFile& settings, std::string path)
    : OptionsPage(settings, std::move(path))
{
  auto callback = Callback<void(Slider&)>::Bind<&GameOptions::OnSliderChange>(this);
  auto placeColour = [&](std::array<Slider, 4>& sliders, const GUIGlass::Colour* colour, const char* const* keys,
                         float top) {
    for (size_t i = 0; i < 4; ++i)
    {
      float y = top + 40.0f * float(i);
      AddLabel(kChannels[i], 400.0f, y);
      // The live colour wins over the settings, since a slider may have changed it without a Save.
      float value = colour != nullptr ? (*colour)[i] : settings.GetFloat(keys[i]);
      PlaceSlider(sliders[i], {500.0f, y}, 300.0f, 0.0f, 1.0f, value, nullptr);
      // The handler copies all sliders at once, so a call before the page is fully placed would
      // put unset values into the glass.
      sliders[i].mCallback = callback;
    }
  };
  AddLabel("GUI color:", 400.0f, 140.0f);
  placeColour(mClosedColour, gGlass ? &gGlass->mClosedColour : nullptr, kClosedKeys, 170.0f);
  AddLabel("GUI color when open:", 400.0f, 330.0f);
  placeColour(mOpenColour, gGlass ? &gGlass->mOpenColour : nullptr, kOpenKeys, 360.0f);
  AddLabel("Mouse sensitivity:", 400.0f, 520.0f);
  float sensitivity = gLocalPlayer ? gLocalPlayer->mMouseSensitivity : settings.GetFloat("Mouse Sensitivity");
  PlaceSlider(mSensitivity, {400.0f, 550.0f}, 400.0f, 0.1f, 2.0f, sensitivity, nullptr);
  mSensitivity.mCallback = callback;
  AddLabel("Invert Mouse Vertical:", 400.0f, 590.0f);
  bool flip = gLocalPlayer ? gLocalPlayer->mControls.mFlipVertical : settings.GetBool("Flip Vertical Mouselook");
  PlaceCheck(mFlipVertical, {700.0f, 590.0f}, flip);
}

void GameOptions::OnSliderChange(Slider&)
{
  if (gGlass != nullptr)
    for (size_t i = 0; i < 4; ++i)
    {
      gGlass->mClosedColour[i] = mClosedColour[i].mValue;
      gGlass->mOpenColour[i] = mOpenColour[i].mValue;
    }
  if (gLocalPlayer != nullptr)
    gLocalPlayer->mMouseSensitivity = mSensitivity.mValue;
}

void GameOptions::Save()
{
  // The argument only satisfies the signature; the handler ignores which slider it gets.
  OnSliderChange(mSensitivity);
  for (size_t i = 0; i < 4; ++i)
    mSettings.SetFloat(kOpenKeys[i], mOpenColour[i].mValue);
  for (size_t i = 0; i < 4; ++i)
    mSettings.SetFloat(kClosedKeys[i], mClosedColour[i].mValue);
  // The check box has no callback, so this is where the flip reaches the player. Without a player
  // it still goes into the settings below.
  if (gLocalPlayer != nullptr)
    gLocalPlayer->mControls.mFlipVertical = mFlipVertical.IsChecked();
  mSettings.SetBool("Flip Vertical Mouselook", mFlipVertical.IsChecked());
  mSettings.SetFloat("Mouse Sensitivity", mSensitivity.mValue);
  SaveFile("Game settings saved.");
}
