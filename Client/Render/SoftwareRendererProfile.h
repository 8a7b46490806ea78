#pragma once
// Lighter start values for a software renderer (Mesa's llvmpipe and its kin), which rasterizes on
// the processor: there the settings that cost fragments or triangles start no higher than the
// values below, unless "Full Quality On Software Renderer" is set. Only the settings in memory
// change; the options window shows them and can raise them (saving the options keeps what it
// shows). A graphics card keeps the settings as they are. Main thread, at start-up.

#include <string>
#include <vector>

class SettingsFile;

class SoftwareRendererProfile
{
public:
  static constexpr const char* kFullQualityKey = "Full Quality On Software Renderer";

  // A lighter value of one setting: the highest it starts at (for most) or the lowest (for the
  // ones where a larger value costs less).
  struct Ceiling
  {
    const char* mKey;
    float mValue;
    bool mLargerIsLighter;
  };
  static const std::vector<Ceiling>& Ceilings();

  // Whether the renderer's name is one of Mesa's software rasterizers.
  static bool IsSoftwareRenderer(const std::string& rendererName);

  // Whether the profile is in effect: a software renderer without the full-quality setting.
  static bool Applies(const SettingsFile& settings, const std::string& rendererName);

  // The shadow filter's taps a side under the profile: the comparison sampler's own bilinear
  // filter alone. The filter's nine taps a pixel are the largest share of the terrain's fragment
  // cost on a software renderer; with one tap the shadow's edges are harder.
  static constexpr int kShadowFilterSize = 1;

  // Lowers the settings where the profile applies; logs one line naming each value lowered, the
  // shadow filter, and the setting that keeps full quality. Returns how many settings it lowered.
  static int Apply(SettingsFile& settings, const std::string& rendererName);
};
