#pragma once
// Removal from an unordered list: the last element moves into the freed place. Any thread that
// owns the list.

#include <algorithm>
#include <vector>

// Removes the first element equal to this one; false when there is none.
template <class T>
bool SwapRemove(std::vector<T>& list, const T& element)
{
  auto found = std::find(list.begin(), list.end(), element);
  if (found == list.end())
    return false;
  *found = std::move(list.back());
  list.pop_back();
  return true;
}
