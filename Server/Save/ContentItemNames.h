#pragma once
// The object-ID table's view of the server's content managers (gWeapons, gArmors). Materials,
// products, usable items, recipes and world object types belong to managers that do not exist
// yet; until they do, those categories are empty. A manager that is not created reads as empty.
// Engine thread only.

#include "Server/Save/ItemNameSource.h"

class ContentItemNames : public ItemNameSource
{
public:
  std::vector<std::string> GetNames(int32_t category) const override;
  std::vector<std::string> GetRecipeNames() const override;
};
