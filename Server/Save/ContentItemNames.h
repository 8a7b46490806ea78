#pragma once
// The object-ID table's view of the server's content managers (gMaterials, gWeapons, gArmors)
// and of the object manager's world-object types (gObjects). A manager that is not created reads
// as empty.
// Engine thread only.

#include "Server/Save/ItemNameSource.h"

class ContentItemNames : public ItemNameSource
{
public:
  std::vector<std::string> GetNames(int32_t category) const override;
  std::vector<std::string> GetRecipeNames() const override;
};
