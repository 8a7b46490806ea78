/*
 * Builds a usable item record for content scripts and turns it into tooltip text, with effects
 * kept and shown in the order they were added.
 */
#include "Shared/Content/UsableItemData.h"

#include "Shared/Foundation/TextHelpers.h"

namespace
{
const char* EffectLabel(EffectType type)
{
  switch (type)
  {
  case eHealth:
    return "Health: ";
  case eFood:
    return "Food: ";
  case eEndurance:
    return "Endurance: ";
  }
  return "";
}
} // namespace

void UsableItemData::AddEffect(EffectType type, float amount, float duration)
{
  mEffects.push_back({type, amount, duration});
}

void UsableItemData::ResetKeepingNames()
{
  // Moving through a fresh object gives the other fields of this class their declared defaults, so
  // mIndex is -1 again and mEffects is empty.
  UsableItemData fresh;
  fresh.mName = std::move(mName);
  fresh.mEditorName = std::move(mEditorName);
  *this = std::move(fresh);
}

void UsableItemData::GetTooltip(std::vector<std::string>& lines) const
{
  lines.push_back("Item: " + mName + "\n");
  for (const UsableItemEffect& effect : mEffects)
    lines.push_back(EffectLabel(effect.mType) + FloatToString(effect.mAmount, 1) + " x " +
                    FloatToString(effect.mDuration, 1) + " seconds\n");
  // A rate of 0.002 is shown as 0.2%.
  if (mSpoilageRate > 0.0f)
    lines.push_back("Spoilage rate: " + FloatToString(mSpoilageRate * 100.0f, 1) + "% per minute");
  lines.push_back(mDescription);
}
