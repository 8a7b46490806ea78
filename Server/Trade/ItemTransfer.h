#pragma once
// One item moved between a player's inventory and an item array (a container, a trade offer, a
// vendor's goods or offers), or between two arrays, by the rules every window shares: weapons,
// armor and buildings move whole; a stack moves the amount asked, or all of it when the amount
// exceeds the stack by at most 1 (more than that cancels the move); ammunition moves the whole
// rounds of the amount, never more than the stack holds. A stack moves what leaves the giver as
// the giver's count measures it (StackTake), so the receiver never gets more than the giver lost.
// Amounts that are not finite or below the smallest stack, amounts that would not change the
// giver's count, and ammunition amounts below one round cancel the move.
//
// Engine thread only.

#include <cstdint>

class ObjectArray;
class Player;
class UniversalObject;

namespace ItemTransfer
{
enum Result
{
  eMoved,
  eMissing,   // the source holds no item with that inventory id
  eCancelled, // the amount rule refused the move; nothing changed
};

Result PlayerToArray(Player& player, uint32_t invID, float amount, ObjectArray& to);
// notify: the player is told what it receives when the item arrives as a new piece.
Result ArrayToPlayer(ObjectArray& from, uint32_t invID, float amount, Player& player, bool notify);
Result ArrayToArray(ObjectArray& from, uint32_t invID, float amount, ObjectArray& to);

// The element with that inventory id, or null.
const UniversalObject* FindInArray(const ObjectArray& array, uint32_t invID);
} // namespace ItemTransfer
