/*
 * Gathers the names of the loaded content by category, so that ObjectIDSystem can write them to a
 * save and match them when it is read back. GetNames picks the manager by category code, and
 * GetRecipeNames lists the recipes. Both add an entry for each index without skipping, because the
 * caller takes a name's position as its index.
 */
#include "Server/Save/ContentItemNames.h"

#include "Server/Objects/ObjectManager.h"
#include "Server/Save/ObjectIDSystem.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/WeaponManager.h"

std::vector<std::string> ContentItemNames::GetNames(int32_t category) const
{
  std::vector<std::string> names;
  switch (category)
  {
  case ObjectIDSystem::eMaterialCode:
    for (uint32_t i = 0; gMaterials && i < gMaterials->GetMaterialCount(); ++i)
      names.push_back(gMaterials->GetMaterial(i)->mEditorName);
    break;
  case ObjectIDSystem::eProductCode:
    for (uint32_t i = 0; gMaterials && i < gMaterials->GetProductCount(); ++i)
      names.push_back(gMaterials->GetProduct(i)->mEditorName);
    break;
  case ObjectIDSystem::eUsableItemCode:
    for (uint32_t i = 0; gMaterials && i < gMaterials->GetUsableItemCount(); ++i)
      names.push_back(gMaterials->GetUsableItem(i)->mEditorName);
    break;
  case ObjectIDSystem::eWeaponCode:
    for (uint32_t i = 0; gWeapons && i < gWeapons->GetWeaponCount(); ++i)
      names.push_back(gWeapons->GetWeapon(i)->mEditorName);
    break;
  case ObjectIDSystem::eAmmoTypeCode:
    for (uint32_t i = 0; gWeapons && i < gWeapons->GetAmmotypeCount(); ++i)
      names.push_back(gWeapons->GetAmmo(i)->mEditorName);
    break;
  case ObjectIDSystem::eAmmoSubTypeCode:
    // Subtypes are walked until GetAmmoSubType returns null, not up to a count, so a null entry in
    // the middle would hide those after it.
    for (uint32_t i = 0; gWeapons && gWeapons->GetAmmoSubType(i); ++i)
      names.push_back(gWeapons->GetAmmoSubType(i)->mEditorName);
    break;
  case ObjectIDSystem::eArmorCode:
    for (uint32_t i = 0; gArmors && i < gArmors->GetArmorCount(); ++i)
      names.push_back(gArmors->GetArmor(i)->mEditorName);
    break;
  case ObjectIDSystem::eWorldObjectCode:
    for (uint32_t i = 0; gObjects && i < gObjects->GetTypeCount(); ++i)
      names.push_back(gObjects->GetObjectData(i)->mEditorName);
    break;
  default:
    break;
  }
  return names;
}

std::vector<std::string> ContentItemNames::GetRecipeNames() const
{
  std::vector<std::string> names;
  // Recipes are listed by mName, unlike the definitions above, which go by mEditorName;
  // ObjectIDSystem matches these against the saved recipe names.
  for (uint32_t i = 0; gMaterials && i < gMaterials->GetRecipeCount(); ++i)
    names.push_back(gMaterials->GetRecipe(i)->mName);
  return names;
}
