#pragma once
// How the content ids stored in a save map to the running content while its sections load: the
// save's item table, and its recipe table (a stored recipe index to the current one, -1 when
// the recipe is gone). Without a table the stored ids stand. Engine thread only.

#include "Shared/Content/SavedItemIDs.h"

#include <cstdint>
#include <functional>

struct SaveTranslation
{
  const SavedItemIDs* mItems = nullptr;
  std::function<int32_t(uint32_t stored)> mRecipes;

  ObjectID TranslateID(ObjectID stored) const { return mItems ? mItems->TranslateID(stored) : stored; }
  int32_t TranslateRecipe(int32_t stored) const
  {
    if (stored < 0)
      return -1;
    return mRecipes ? mRecipes(static_cast<uint32_t>(stored)) : stored;
  }
};
