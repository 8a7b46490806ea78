#pragma once
// How much of an item stack moves when an amount is taken from it. Stacks count in float, so
// taking a small amount off a large stack may leave its count as it was; what leaves the giver
// is therefore measured in the giver's own float (its count before less its count after), and
// that, never the amount asked, is what the receiver gets. Every move of a stack amount between
// two holders (players, arrays, fuel slots, the ground, crafting stores) goes through here, so
// no move can add more to one side than it took from the other.

namespace StackTake
{
// A stack left at or below this much is gone: the rest goes along with the move.
constexpr float kSmallestStack = 0.001f;

// What leaves a stack of `held` when `asked` is taken: at most `held`; all of it when the rest
// would be kSmallestStack or less; 0 when the stack's count would not change, and for an ask that
// is not a finite number of at least kSmallestStack (no smaller stack could exist).
// The giver's new count, held - result, is exact in float.
float Amount(float held, float asked);
} // namespace StackTake
