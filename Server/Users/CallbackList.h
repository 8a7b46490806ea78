#pragma once
// A list of callbacks (script functions run on a player's death, for example) that may change
// while it is being run: between Lock and Unlock, additions and removals wait in pending lists
// and are applied by the last Unlock, so a run never sees entries move under it. Order is not
// kept on removal: the last entry takes the removed one's place.
//
// Engine thread only.

#include <algorithm>
#include <cstdint>
#include <vector>

template <class Entry>
class CallbackList
{
public:
  void Add(const Entry& entry)
  {
    if (mLockCount > 0)
      mPendingAdditions.push_back(entry);
    else
      mEntries.push_back(entry);
  }

  // Takes out the first matching entry, or queues the removal while the list is locked.
  void Remove(const Entry& entry)
  {
    if (mLockCount > 0)
    {
      mPendingRemovals.push_back(entry);
      return;
    }
    auto found = std::find(mEntries.begin(), mEntries.end(), entry);
    if (found == mEntries.end())
      return;
    *found = mEntries.back();
    mEntries.pop_back();
  }

  void Lock() { ++mLockCount; }

  // The last Unlock appends the pending additions in order, then removes one entry per pending
  // removal; a removal that matches nothing is dropped.
  void Unlock()
  {
    if (mLockCount <= 0 || --mLockCount > 0)
      return;
    mEntries.insert(mEntries.end(), mPendingAdditions.begin(), mPendingAdditions.end());
    mPendingAdditions.clear();
    size_t index = 0;
    while (index < mEntries.size() && !mPendingRemovals.empty())
    {
      auto removal = std::find(mPendingRemovals.begin(), mPendingRemovals.end(), mEntries[index]);
      if (removal == mPendingRemovals.end())
      {
        ++index;
        continue;
      }
      mPendingRemovals.erase(removal);
      // The moved entry is examined next.
      mEntries[index] = mEntries.back();
      mEntries.pop_back();
    }
    mPendingRemovals.clear();
  }

  const std::vector<Entry>& Entries() const { return mEntries; }
  bool IsLocked() const { return mLockCount > 0; }

private:
  std::vector<Entry> mEntries;
  std::vector<Entry> mPendingAdditions;
  std::vector<Entry> mPendingRemovals;
  int32_t mLockCount = 0;
};
