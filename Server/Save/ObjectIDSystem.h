#pragma once
// The object-ID table of the world save. Item ids are positions in the content lists, and those
// change when scripts or mods declare content in another order. The save therefore stores the
// name of every item definition with the id it had, and the names of all recipes; on load the
// names are matched (without regard to ASCII case) against the running content, and every later
// section translates its stored ids through the table. Content that no longer exists translates
// to all ones (type -1, index 0xFFFFFFFF) and recipes to -1; the loaders decide what to drop.
//
// Section: uint32 N, N x (name, int32 category code, int32 index), uint32 R, R x recipe name;
// records in the code order 0, 1, 2, 3, 7, 8, 4, 6, each category in list order.
//
// The table of the last loaded save is kept until shutdown. Engine thread only.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Shared/Content/ObjectID.h"
#include "Shared/Content/SavedItemIDs.h"

class ItemNameSource;
class PacketData;

class ObjectIDSystem : public SavedItemIDs
{
public:
  // Category codes; the ObjectID type in this table only. Ammunition (type 5) is stored as its
  // two halves under codes 7 and 8.
  enum CategoryCode : int32_t
  {
    eMaterialCode = 0,
    eProductCode = 1,
    eUsableItemCode = 2,
    eWeaponCode = 3,
    eArmorCode = 4,
    eWorldObjectCode = 6,
    eAmmoTypeCode = 7,
    eAmmoSubTypeCode = 8,
  };
  static constexpr int32_t kWrittenOrder[] = {eMaterialCode, eProductCode,  eUsableItemCode, eWeaponCode,
                                              eAmmoTypeCode, eAmmoSubTypeCode, eArmorCode,   eWorldObjectCode};

  // Appends the section for the running content.
  static void Write(PacketData& packet, const ItemNameSource& content);
  // Reads the section and builds the translation against the running content. 0, or -1 with a
  // log line and the buffer bad when the section is damaged (the table is then empty).
  int Read(PacketData& packet, const ItemNameSource& content);
  void BuildTranslationTable(const ItemNameSource& content);

  // The current id of a stored id; all ones when the definition no longer exists.
  ObjectID TranslateID(ObjectID stored) const override;
  // The name the save recorded for a stored id, or "Unknown".
  std::string GetSavedName(ObjectID stored) const override;
  // The current index of a stored recipe index; -1 when the recipe is gone or the index is not
  // one the save listed.
  int32_t TranslateRecipe(uint32_t stored) const;

private:
  struct NamedObjectID
  {
    std::string mName;
    ObjectID mID;
  };
  using Key = std::pair<int32_t, uint32_t>;

  static Key KeyOf(ObjectID id) { return {int32_t(id.mType), id.mID}; }
  const NamedObjectID* FindSaved(ObjectID stored) const;

  std::vector<NamedObjectID> mSavedNames;
  std::vector<ObjectID> mTranslations; // one per saved name
  std::vector<std::string> mSavedRecipeNames;
  std::vector<int32_t> mRecipeTranslations;
  std::map<Key, size_t> mFirstEntry; // stored id -> first saved record with it
};
