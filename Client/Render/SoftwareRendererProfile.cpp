/*
 * Eases costly settings when the renderer's name shows that it draws on the processor. Apply first
 * asks Applies, then compares each setting with its entry in the Ceilings table and overwrites
 * those that cost more. A setting already as light or lighter is left alone, so applying the
 * profile again changes nothing.
 */
#include "Client/Render/SoftwareRendererProfile.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"

#include <cmath>

namespace
{
// The ceilings are whole numbers.
std::string Number(float value)
{
  // The cast drops any fraction, so a table value of 0.5 would be stored as "0".
  return std::to_string(int(value));
}
} // namespace

const std::vector<SoftwareRendererProfile::Ceiling>& SoftwareRendererProfile::Ceilings()
{
  // Each pays on llvmpipe in bench/InGameFrameBench (see README): fewer and smaller terrain
  // triangles far away, no dense grass (tens of fragments a pixel), smaller and rarer shadow
  // tiles, clouds at a quarter of the default's pixels.
  static const std::vector<Ceiling> ceilings = {
    {"Viewing Range", 256.0f, false},        {"Viewing Range Flora", 128.0f, false},
    {"Viewing Range Grass", 0.0f, false},    {"Shadow Resolution", 512.0f, false},
    {"Shadow Update Frequency", 2.0f, true}, {"Cloud Resolution", 4.0f, true},
  };
  return ceilings;
}

bool SoftwareRendererProfile::IsSoftwareRenderer(const std::string& rendererName)
{
  for (const char* name : {"llvmpipe", "softpipe", "swrast"})
    if (rendererName.find(name) != std::string::npos)
      return true;
  return false;
}

bool SoftwareRendererProfile::Applies(const SettingsFile& settings, const std::string& rendererName)
{
  bool fullQuality = false;
  // The profile is switched off only by a key that is present and true; an absent key leaves it
  // on.
  return IsSoftwareRenderer(rendererName) && !(settings.GetBoolEx(kFullQualityKey, fullQuality) && fullQuality);
}

int SoftwareRendererProfile::Apply(SettingsFile& settings, const std::string& rendererName)
{
  if (!Applies(settings, rendererName))
    return 0;
  std::string lowered;
  int count = 0;
  for (const Ceiling& ceiling : Ceilings())
  {
    float value = 0.0f;
    // A value that is missing, not a number or infinite counts as absent and takes the table's
    // value.
    const bool present = settings.GetFloatEx(ceiling.mKey, value) && std::isfinite(value);
    // The direction depends on the setting: a "Viewing Range" of 400 exceeds 256 and is lowered,
    // while a "Cloud Resolution" of 2 is below 4 and is raised. An equal value stays.
    const bool heavier = !present || (ceiling.mLargerIsLighter ? value < ceiling.mValue : value > ceiling.mValue);
    if (!heavier)
      continue;
    std::string was;
    // The old text must be fetched before SetString replaces it, as the log line shows it.
    if (!settings.GetStringEx(ceiling.mKey, was))
      was = "unset";
    settings.SetString(ceiling.mKey, Number(ceiling.mValue));
    lowered += std::string(count++ ? ", " : "") + ceiling.mKey + " " + Number(ceiling.mValue) + " (was " + was + ")";
  }
  // Logged even when no setting changed, since the one-tap shadow filter is named either way.
  LOG_INFO("Software renderer " + rendererName + ": lighter settings " + lowered + (count ? ", " : "") +
           "the sun's shadow filtered with one tap; set " + kFullQualityKey + "=True to keep full quality");
  return count;
}
