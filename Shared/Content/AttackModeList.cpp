/*
 * Deep-copies a list of owned attack modes; Add drops null because copying dereferences each
 * entry.
 */
#include "Shared/Content/AttackModeList.h"

AttackModeList::AttackModeList(const AttackModeList& other)
{
  mModes.reserve(other.mModes.size());
  for (const auto& mode : other.mModes)
    mModes.push_back(mode->Clone());
}

AttackModeList& AttackModeList::operator=(const AttackModeList& other)
{
  // Clones into a temporary first, then moves, so a failed clone changes nothing.
  if (this != &other)
    *this = AttackModeList(other);
  return *this;
}

void AttackModeList::Add(std::unique_ptr<AttackMode> mode)
{
  if (mode)
    mModes.push_back(std::move(mode));
}
