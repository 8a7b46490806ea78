#pragma once
// The "Gameplay" page of the options window: the glass colours while closed and while open, the
// mouse sensitivity (all acting at once) and the vertical mouse-look flip (at Save). Save writes
// them and saves the file. Main thread.

#include "Client/Windows/OptionsPage.h"

#include <array>

class GameOptions : public OptionsPage
{
public:
  GameOptions(SettingsFile& settings, std::string path);

  // The colours into the glass and the sensitivity into the local player.
  void OnSliderChange(Slider& slider);
  void Save() override;

  std::array<Slider, 4> mClosedColour;
  std::array<Slider, 4> mOpenColour;
  Slider mSensitivity;
  CheckBox mFlipVertical;
};
