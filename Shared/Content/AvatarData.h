#pragma once
// One player avatar a player can choose: its model, name, backstory and weapon placements.
// Content scripts fill one and hand it to gNPCs, which keeps a copy; a player's avatar type is
// the index of that copy. Engine thread only.

#include <string>
#include <vector>

#include "Shared/Content/WeaponAttachment.h"
#include "Shared/Script/ScriptRef.h"

class AvatarData : public ScriptRef
{
public:
  // Script method: appends a copy of the attachment and releases the handle; null is ignored.
  // The script's attachment keeps its values.
  void AddWeaponAttachment(WeaponAttachment* attachment);

  // The attachment whose name equals the name without regard to case, or null.
  const WeaponAttachment* FindWeaponAttachment(const std::string& name) const;

  std::string mFileName; // model file
  std::string mName;
  std::string mBackstory;
  std::vector<WeaponAttachment> mWeaponAttachments;
};
