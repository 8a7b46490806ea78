#pragma once
// One usable item type (food, medicine): a stacking item kind whose use applies timed effects
// on the server. Content scripts fill one and hand it to gMaterials, which keeps a copy; stacks
// carry its index. Engine thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Shared/Script/ScriptRef.h"

enum EffectType : int32_t
{
  eHealth = 0,
  eFood = 1,
  eEndurance = 2,
};

struct UsableItemEffect
{
  EffectType mType = eHealth;
  float mAmount = 0.0f;   // applied at every step of the effect
  float mDuration = 0.0f; // seconds the effect lasts
};

class UsableItemData : public ScriptRef
{
public:
  // Script method: appends {type, amount, duration}.
  void AddEffect(EffectType type, float amount, float duration);

  // What AddUsableItem leaves in the script's record: its names stay, the rest is new.
  void ResetKeepingNames();

  // Appends the tooltip lines: the name, one line per effect, the spoilage rate and the
  // description, the last two without "\n".
  void GetTooltip(std::vector<std::string>& lines) const;

  std::string mName;
  std::string mEditorName; // lookup key; lower-cased when stored
  std::string mDescription;
  std::vector<UsableItemEffect> mEffects;
  int32_t mIndex = -1; // position in the usable item list
  float mBasePrice = 1.0f;
  float mSpoilageRate = 0.0f; // fraction per minute
  float mSpoilageRateMin = 0.0f;
  float mWeight = 1.0f;
  std::string mSpoilageResult; // the item a spoiled one becomes; may be empty
};
