/*
 * Keeps weapon attachments by value and finds them by lower-cased name, the first duplicate
 * winning.
 */
#include "Shared/Content/AvatarData.h"

#include "Shared/Foundation/TextHelpers.h"

void AvatarData::AddWeaponAttachment(WeaponAttachment* attachment)
{
  if (!attachment)
    return;
  mWeaponAttachments.push_back(*attachment);
  attachment->Release();
}

// The pointer can go stale once AddWeaponAttachment grows the vector.
const WeaponAttachment* AvatarData::FindWeaponAttachment(const std::string& name) const
{
  std::string wanted = ToLower(name);
  for (const WeaponAttachment& attachment : mWeaponAttachments)
    if (ToLower(attachment.mName) == wanted)
      return &attachment;
  return nullptr;
}
