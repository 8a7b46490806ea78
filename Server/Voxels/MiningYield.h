#pragma once
// What a mining request yields: the count list of removed voxel values, added to the user's
// mining tally, sorted for the report and credited to the player's inventory. Water (values 1 to
// 4, quarters of a cell) is credited as the water material, id 4. Engine thread only.

#include "Shared/World/MaterialCount.h"

#include <cstdint>
#include <functional>
#include <span>

namespace MiningYield
{
constexpr uint32_t kWaterMaterial = 4;

// Adds each pair of the yield to the tally's pair of the same value, or appends it.
void Merge(MaterialCountList& tally, const MaterialCountList& yield);

// The player's inventory change (material id, amount); negative amounts take away.
using ChangeInventory = std::function<void(int32_t materialId, float amount)>;
// Credits the yield in list order, scaled by the game rules' "Voxel Mining Scaler": water of
// level v as v x 0.25 x count of the water material, anything else count of its own material.
void Grant(const MaterialCountList& yield, float scaler, const ChangeInventory& changeInventory);

// The partition step of SortById over list[first..last] (inclusive): returns the pivot's final
// index, with lower (value, count) pairs before it and higher ones after it.
int PartitionById(std::span<MaterialCount> list, int first, int last);
// Orders list[first..last] by ascending value, equal values by ascending count.
void SortById(std::span<MaterialCount> list, int first, int last);
} // namespace MiningYield
