#pragma once
// Where an avatar holds a weapon of one kind: the weapon's placement and the arm's offset.
// The player avatar picks the attachment whose name matches the weapon it shows, without
// regard to case. Engine thread only.

#include <string>

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Script/ScriptRef.h"

class WeaponAttachment : public ScriptRef
{
public:
  WeaponAttachment() = default;
  WeaponAttachment(const WeaponAttachment&) = default;
  // Script opAssign: the three fields; the reference count stays.
  WeaponAttachment& operator=(const WeaponAttachment&) = default;

  std::string mName;
  Matrix mOffset;  // placement of the weapon; identity by default
  Fpt3 mArmOffset; // offset of the arm
};
