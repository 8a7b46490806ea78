/*
 * Clones attacks through their base type, each override copying its whole derived record.
 */
#include "Shared/Content/AttackMode.h"

std::unique_ptr<AttackMode> MeleeAttack::Clone() const
{
  return std::make_unique<MeleeAttack>(*this);
}

std::unique_ptr<AttackMode> ProjectileAttack::Clone() const
{
  return std::make_unique<ProjectileAttack>(*this);
}
