/*
 * Creates a fixed set of samplers and binds them to pixel-shader slots, skipping binds that would
 * change nothing. Create holds the setting to what the device allows and passes each description
 * to the device. It must run before Bind: an earlier bind would record the index with a null
 * sampler, and the next bind of that index to the slot would be skipped.
 */
#include "Client/Render/SamplerStates.h"

#include "Client/Render/RenderDevice.h"
#include "Client/Render/SoftwareRendererProfile.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"

#include <algorithm>
#include <string>

SamplerStates* gSamplerStates = nullptr;

GfxSamplerDesc SamplerStates::Describe(int index, uint32_t anisotropy)
{
  GfxSamplerDesc desc;
  desc.mFilter = anisotropy >= 2 ? eFilterAnisotropic : eFilterMinMagMipLinear;
  desc.mMaxAnisotropy = anisotropy;
  desc.mComparison = eCompareAlways;
  GfxAddress address = index == 0 ? eAddressWrap : eAddressClamp;
  // Indices 2 and 4 override the filter chosen above; the others keep it.
  if (index == 2)
  {
    desc.mFilter = eFilterMinMagMipPoint;
    desc.mMaxAnisotropy = 0;
    address = eAddressWrap;
  }
  else if (index == 4)
  {
    desc.mFilter = eFilterComparisonMinMagLinearMipPoint;
    desc.mMaxAnisotropy = 0;
    desc.mComparison = eCompareLess;
    address = eAddressBorder;
    // Outside the map the comparison reads 1, so a reference depth below 1 passes there.
    std::fill(std::begin(desc.mBorderColor), std::end(desc.mBorderColor), 1.0f);
    desc.mMaxLod = 0.0f;
  }
  desc.mAddressU = desc.mAddressV = desc.mAddressW = address;
  return desc;
}

int SamplerStates::Create(const SettingsFile& settings)
{
  int wanted = settings.GetInt("Anisotropic Filtering");
  // A software rasterizer filters anisotropically on the processor, tap by tap: at 8 a frame of
  // textured terrain costs seconds instead of milliseconds, so there the setting gives trilinear
  // filtering.
  const std::string& renderer = gDevice->Adapter().mName;
  const bool software = SoftwareRendererProfile::IsSoftwareRenderer(renderer);
  uint32_t maximum = software ? 1 : gDevice->MaxAnisotropy();
  // A setting of 16 with a maximum of 8 gives 8, and a negative one 0. A software renderer ends at
  // 0 or 1, below the 2 at which Describe turns anisotropic.
  mAnisotropy = uint32_t(std::clamp<int>(wanted, 0, int(maximum)));
  if (wanted > int(maximum) && software)
    LOG_WARNING("Anisotropic Filtering " + std::to_string(wanted) + " is off on the software renderer " + renderer +
                ": it would cost seconds a frame");
  else if (wanted > int(maximum))
    LOG_WARNING("Anisotropic Filtering " + std::to_string(wanted) + " is more than the graphics device offers; using " +
                std::to_string(maximum));
  for (int index : {0, 1, 3, 2, 4})
    if (int result = gDevice->CreateSampler(Describe(index, mAnisotropy), mSamplers[index]); result < 0)
      return result;
  return 0;
}

void SamplerStates::Bind(uint32_t slot, int index)
{
  // Slots start at kNone, which equals no valid index, so a slot's first valid bind goes through.
  if (slot >= kSlots || index < 0 || index >= kSamplers || mSlots[slot] == index)
    return;
  gDevice->SetSampler(ePixelStage, slot, mSamplers[index].get());
  mSlots[slot] = uint8_t(index);
}
