#pragma once
// The attack modes a weapon type owns, in the order added. Copying the list clones every mode,
// so a stored weapon type never shares a mode with the script's record. Engine thread only.

#include <cstddef>
#include <memory>
#include <vector>

#include "Shared/Content/AttackMode.h"

class AttackModeList
{
public:
  AttackModeList() = default;
  AttackModeList(const AttackModeList& other);
  AttackModeList& operator=(const AttackModeList& other);
  AttackModeList(AttackModeList&&) = default;
  AttackModeList& operator=(AttackModeList&&) = default;

  void Add(std::unique_ptr<AttackMode> mode);
  size_t GetCount() const { return mModes.size(); }
  bool IsEmpty() const { return mModes.empty(); }
  const AttackMode& operator[](size_t index) const { return *mModes[index]; }

private:
  std::vector<std::unique_ptr<AttackMode>> mModes;
};
