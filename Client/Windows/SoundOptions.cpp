/*
 * Binds seven sliders, one per row of a table, to the volume fields of the sound manager and to
 * their settings keys. Moving a slider changes the running volumes at once, but only Save writes
 * them to the settings, so until then a change lives in the sound manager alone.
 */
#include "Client/Windows/SoundOptions.h"

#include "Client/Sound/SoundManager.h"
#include "Shared/Foundation/SettingsFile.h"

namespace
{
struct Volume
{
  const char* mLabel;
  const char* mKey;
  float SoundManager::*mTarget;
};

const Volume kVolumes[SoundOptions::kVolumeCount] = {
  {"Ambient Volume:", "Ambient Volume", &SoundManager::mAmbientVolume},
  {"Effect Volume:", "Effects Volume", &SoundManager::mEffectsVolume},
  {"Music Volume:", "Music Volume", &SoundManager::mMusicVolume},
  {"Voice Volume:", "Voice Volume", &SoundManager::mVoiceVolume},
  {"Ambient Volume during voice:", "Ambient Volume During Voice", &SoundManager::mAmbientVolumeDuringVoice},
  {"Effect Volume during voice:", "Effects Volume During Voice", &SoundManager::mEffectsVolumeDuringVoice},
  {"Music Volume during voice:", "Music Volume During Voice", &SoundManager::mMusicVolumeDuringVoice},
};
} // namespace

SoundOptions::SoundOptions(SettingsFile& settings, std::string path)
    : OptionsPage(settings, std::move(path))
{
  for (size_t i = 0; i < kVolumeCount; ++i)
  {
    float y = 140.0f + 70.0f * float(i);
    AddLabel(kVolumes[i].mLabel, 400.0f, y);
    // The running volume wins over the stored one, so the page shows an unsaved change too; the
    // stored value serves when there is no sound manager.
    float value = gSound != nullptr ? gSound->*kVolumes[i].mTarget : settings.GetFloat(kVolumes[i].mKey);
    PlaceSlider(mVolumes[i], {400.0f, y + 30.0f}, 400.0f, 0.0f, 1.0f, value, nullptr);
    mVolumes[i].mCallback = Callback<void(Slider&)>::Bind<&SoundOptions::OnSliderChange>(this);
  }
}

void SoundOptions::OnSliderChange(Slider&)
{
  if (gSound == nullptr)
    return;
  for (size_t i = 0; i < kVolumeCount; ++i)
    gSound->*kVolumes[i].mTarget = mVolumes[i].mValue;
  gSound->mVolumesChanged = true;
}

void SoundOptions::Save()
{
  // The argument only satisfies the signature: the handler copies all the sliders, whichever one
  // moved.
  OnSliderChange(mVolumes[0]);
  for (size_t i = 0; i < kVolumeCount; ++i)
    mSettings.SetFloat(kVolumes[i].mKey, mVolumes[i].mValue);
  SaveFile("Sound settings saved.");
}
