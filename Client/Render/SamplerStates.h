#pragma once
// The client's five sampler states and, for each of the 16 pixel-shader sampler slots, which of
// them was last bound there through Bind, so an unchanged slot issues nothing:
//   0 wrap, 1 clamp, 3 clamp (GUI): linear, or anisotropic when "Anisotropic Filtering" is 2 or
//   more (at most the device's maximum); 2 point, wrap; 4 the shadow-map comparison sampler.
// One global instance for the whole run. Main thread.

#include "Platform/Gfx/GfxDescs.h"
#include "Platform/Gfx/GfxResource.h"

#include <array>
#include <cstdint>

class GfxSampler;
class SettingsFile;

class SamplerStates
{
public:
  static constexpr int kSamplers = 5;
  static constexpr int kSlots = 16;
  static constexpr uint8_t kNone = 5;
  // The samplers by name.
  static constexpr int kLinearWrap = 0;
  static constexpr int kLinearClamp = 1;
  static constexpr int kGuiClamp = 3;
  static constexpr int kShadowComparison = 4;

  // The description of sampler `index` for an anisotropy setting already held to the device.
  static GfxSamplerDesc Describe(int index, uint32_t anisotropy);

  // Reads "Anisotropic Filtering" and makes the samplers; the first failure's negative result.
  int Create(const SettingsFile& settings);
  // Makes pixel-shader slot `slot` read sampler `index`.
  void Bind(uint32_t slot, int index);

  GfxSampler* Get(int index) const { return mSamplers[index].get(); }
  uint8_t SlotSampler(uint32_t slot) const { return mSlots[slot]; }
  uint32_t Anisotropy() const { return mAnisotropy; }

private:
  std::array<GfxPtr<GfxSampler>, kSamplers> mSamplers;
  std::array<uint8_t, kSlots> mSlots = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
                                        kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
  uint32_t mAnisotropy = 1;
};

extern SamplerStates* gSamplerStates;
