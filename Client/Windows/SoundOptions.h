#pragma once
// The "Audio" page of the options window: the seven volumes of the sound manager, outside speech
// and during it, each acting at once; Save writes them and saves the file. Main thread.

#include "Client/Windows/OptionsPage.h"

#include <array>

class SoundOptions : public OptionsPage
{
public:
  static constexpr size_t kVolumeCount = 7;

  SoundOptions(SettingsFile& settings, std::string path);

  // All seven sliders into the sound manager, which applies them at once.
  void OnSliderChange(Slider& slider);
  void Save() override;

  std::array<Slider, kVolumeCount> mVolumes;
};
