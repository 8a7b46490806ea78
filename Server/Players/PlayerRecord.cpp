// The player record of the users save section.

#include "Server/Players/Player.h"
#include "Shared/Content/SavedItemIDs.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"

#include <algorithm>
#include <vector>

namespace
{
// Record lengths (after the length field) of the save's item records.
constexpr int32_t kItemLength = 16;
// After the 12 bytes of type, id and inventory id, a weapon adds packed ammo, rounds and condition
// at 4 bytes each: 12 + 12 = 24.
constexpr int32_t kWeaponLength = 24;
// 12 bytes of type, id and inventory id, 1 for the equipped flag and 4 for the condition.
constexpr int32_t kArmorLength = 17;
// Type and id, the part every item record has.
constexpr int32_t kItemHead = 8;
// A player may trade and have a vendor window open at once, no more.
constexpr uint32_t kMostExchanges = 2;
constexpr uint32_t kMostHotkeys = 64;

// Must agree with what WriteItems writes and ReadItemRest reads for each type, since ReadItems
// refuses a record whose stored length differs from this one. The default covers ammo, world
// objects and plain items, which each end in a single 4-byte field.
int32_t ItemLength(int32_t type)
{
  switch (type)
  {
  case eWeapon:
    return kWeaponLength;
  case eArmor:
    return kArmorLength;
  default:
    return kItemLength;
  }
}

// The length goes first and does not count itself. The inventory id is written here as well, but
// on loading it is ReadItemRest that takes it, after ReadItems has read and translated the type
// and id.
void WriteHead(PacketData& record, const UniversalObject& object)
{
  record.AddInt(ItemLength(object.mTypeID.mType));
  record.AddInt(object.mTypeID.mType);
  record.AddUInt(object.mTypeID.mID);
  record.AddUInt(object.mInvID);
}

void WriteItems(PacketData& record, const Player& player)
{
  // One count covers all five lists, and the reader sorts each record back into its list by type.
  // A list added below must also join this sum, or the reader would stop short and take item bytes
  // for the effects that follow.
  record.AddUInt(static_cast<uint32_t>(player.mItems.size() + player.mAmmoStacks.size() + player.mWeapons.size() +
                                       player.mArmorPieces.size() + player.mWorldObjects.size()));
  for (const InventoryObject& item : player.mItems)
  {
    WriteHead(record, item);
    record.AddFloat(item.mCount);
  }
  for (const AmmoObject& ammo : player.mAmmoStacks)
  {
    WriteHead(record, ammo);
    record.AddUInt(ammo.mCount);
  }
  for (const WeaponObject& weapon : player.mWeapons)
  {
    WriteHead(record, weapon);
    record.AddUInt(weapon.mAmmo.Packed());
    record.AddUInt(weapon.mAmmoCount);
    record.AddFloat(weapon.mCondition);
  }
  for (const ArmorObject& armor : player.mArmorPieces)
  {
    WriteHead(record, armor);
    record.AddBool(armor.mEquipped);
    record.AddFloat(armor.mCondition);
  }
  for (const WorldObject& object : player.mWorldObjects)
  {
    WriteHead(record, object);
    record.AddFloat(object.mScale);
  }
}

// The stored item of `type` read after its head, into the player's list of that kind.
void ReadItemRest(PacketData& record, ObjectID id, Player& player)
{
  uint32_t invID = record.GetUInt();
  // Reserved so that the generator does not later give a new object the id of this loaded one.
  ObjectArray::ReserveID(invID);
  switch (id.mType)
  {
  case eWeapon:
  {
    WeaponObject& weapon = player.mWeapons.emplace_back();
    // The stored fields carry no tags, so they must be read in the order WriteItems wrote them:
    // ammo, rounds, condition.
    weapon.mAmmo = AmmoRef::FromPacked(record.GetUInt());
    weapon.mAmmoCount = record.GetUInt();
    weapon.mCondition = record.GetFloat();
    weapon.mTypeID = id;
    weapon.mInvID = invID;
    return;
  }
  case eArmor:
  {
    ArmorObject& armor = player.mArmorPieces.emplace_back();
    armor.mEquipped = record.GetBool();
    armor.mCondition = record.GetFloat();
    armor.mTypeID = id;
    armor.mInvID = invID;
    return;
  }
  case eAmmo:
  {
    AmmoObject& ammo = player.mAmmoStacks.emplace_back();
    ammo.mCount = record.GetUInt();
    ammo.mTypeID = id;
    ammo.mInvID = invID;
    return;
  }
  case eWorldObject:
  {
    WorldObject& object = player.mWorldObjects.emplace_back();
    object.mScale = record.GetFloat();
    object.mTypeID = id;
    object.mInvID = invID;
    return;
  }
  default:
  {
    InventoryObject& item = player.mItems.emplace_back(id.mType);
    item.mCount = record.GetFloat();
    item.mTypeID = id;
    item.mInvID = invID;
    return;
  }
  }
}

// An object-array record into a fresh array (entries whose content is gone are dropped), with
// every loaded inventory id taken in the generator.
int ReadArray(PacketData& record, const Player::RecordTranslation& translation, ObjectArray& array)
{
  if (array.Load(record, translation.mItems) < 0)
    return -1;
  array.ReserveIDs();
  return 0;
}
} // namespace

// ReadRecord and its helpers take the fields back in exactly this order, and most of them have
// neither tag nor length. A field added, moved or dropped here needs the same change there, or
// everything after it is misread. The party id and the open exchanges come from the caller.
void Player::WriteRecord(PacketData& record, int32_t partyId, const std::vector<const ObjectArray*>& exchanges) const
{
  record.AddInt(mAccountId);
  record.AddInt(mAvatar);
  record.AddFloat(mHealth);
  record.AddBool(mAlive);
  record.AddFpt3(mModelView.mPos);
  record.AddFloat(mYaw);
  record.AddInt(partyId);
  record.AddUInt(mSelectedWeapon);
  record.AddFloat(mExperience);
  record.AddUInt(mLevel);
  WriteItems(record, *this);
  record.AddUInt(static_cast<uint32_t>(mEffects.size()));
  for (const ActiveEffect& effect : mEffects)
  {
    record.AddUInt(effect.mItem);
    record.AddUInt(static_cast<uint32_t>(effect.mRemaining.size()));
    for (float remaining : effect.mRemaining)
      record.AddFloat(remaining);
  }
  WriteQuestsAndCallbacks(record);
  record.AddUInt(static_cast<uint32_t>(mHotkeys.size()));
  for (const HotkeySlot& slot : mHotkeys)
  {
    record.AddBool(slot.mSet);
    record.AddInt(slot.mWeapon);
  }
  WriteQuestSounds(record);
  record.AddUInt(static_cast<uint32_t>(mFactionStanding.size()));
  for (float standing : mFactionStanding)
    record.AddFloat(standing);
  record.AddInt(mCraftRecipe);
  record.AddFloat(mCraftProgress);
  record.AddFloat(mCraftAmount);
  mCraftInputs.Save(record);
  for (const PlayerStatBlock* block : {&mLifetimeStats, &mRoundStats, &mLastRoundStats})
  {
    UserMessages::StatsBlock bytes = block->ToBytes();
    record.AddBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  // The count is cut to the same limit as the loop below, so it matches the number of arrays that
  // follow. ReadExchangesAndCarried refuses a count above that limit.
  record.AddInt(static_cast<int32_t>(std::min<size_t>(exchanges.size(), kMostExchanges)));
  for (size_t i = 0; i < exchanges.size() && i < kMostExchanges; ++i)
    exchanges[i]->Save(record);
  // The flag tells the reader whether an object follows; without a carried building it is the last
  // byte of the record.
  record.AddBool(mCarried != nullptr);
  if (mCarried)
    mCarried->Write(record);
}

// Builds the player step by step and returns null once any part fails, so the caller gets a whole
// player or none. partyId is set along with the first fields and therefore may hold a value even
// when the result is null.
std::unique_ptr<Player> Player::ReadRecord(PacketData& record, const RecordTranslation& translation, int32_t& partyId)
{
  int32_t accountId = record.GetInt();
  int32_t avatar = record.GetInt();
  auto player = std::make_unique<Player>(accountId, avatar);
  player->mHealth = record.GetFloat();
  player->mAlive = record.GetBool();
  player->mModelView.mPos = record.GetFpt3();
  player->mYaw = record.GetFloat();
  // Both views start out equal, so the step from the default position to the loaded one does not
  // show up as a difference between them.
  player->mLastModelView = player->mModelView;
  partyId = record.GetInt();
  player->mSelectedWeapon = record.GetUInt();
  player->mExperience = record.GetFloat();
  player->mLevel = record.GetUInt();
  // The && chain stops at the first failing part, as the position in the record means nothing
  // after that. Items are read before crafting and exchanges, which may hand more objects to the
  // same inventory.
  bool read = !record.IsBad() && player->ReadItems(record, translation) == 0 &&
              player->ReadEffects(record, translation) == 0 && player->ReadQuestsAndCallbacks(record) == 0;
  if (read)
  {
    // A hotkey takes 5 bytes: 1 for the set flag and 4 for the weapon.
    uint32_t hotkeys = record.GetCount(5, kMostHotkeys);
    for (uint32_t i = 0; i < hotkeys && !record.IsBad(); ++i)
    {
      HotkeySlot& slot = player->mHotkeys.emplace_back();
      slot.mSet = record.GetBool();
      slot.mWeapon = record.GetInt();
    }
    read = player->ReadQuestSounds(record) == 0;
  }
  if (read)
  {
    uint32_t standings = record.GetCount(4);
    player->mFactionStanding.assign(standings, 0.0f);
    for (float& standing : player->mFactionStanding)
      standing = record.GetFloat();
    read = player->ReadCrafting(record, translation) == 0;
  }
  if (read)
  {
    for (PlayerStatBlock* block : {&player->mLifetimeStats, &player->mRoundStats, &player->mLastRoundStats})
    {
      UserMessages::StatsBlock bytes{};
      record.GetBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
      *block = PlayerStatBlock::FromBytes(bytes);
    }
    read = !record.IsBad() && player->ReadExchangesAndCarried(record, translation) == 0;
  }
  if (!read || record.IsBad())
  {
    // Also marks the record when a helper returned an error without doing so itself, so code that
    // goes on with the same record can see the damage.
    record.MarkBad("Saved player record is damaged");
    LOG_ERROR("Saved player " + std::to_string(accountId) + " is damaged and was not loaded");
    return nullptr;
  }
  return player;
}

int Player::ReadItems(PacketData& record, const RecordTranslation& translation)
{
  // The smallest item takes 20 bytes, 4 for the length field and 16 for the record itself.
  uint32_t count = record.GetCount(kItemLength + 4);
  for (uint32_t i = 0; i < count && !record.IsBad(); ++i)
  {
    int32_t length = record.GetInt();
    ObjectID stored;
    stored.mType = static_cast<ObjectType>(record.GetInt());
    stored.mID = record.GetUInt();
    // The length is checked against the stored type, before translation, because the bytes were
    // laid out for that type.
    if (record.IsBad() || !IsObjectType(stored.mType) || length != ItemLength(stored.mType))
    {
      record.MarkBad("Saved item record " + std::to_string(i) + " has type " + std::to_string(stored.mType) +
                     " and length " + std::to_string(length));
      return -1;
    }
    ObjectID id = translation.TranslateID(stored);
    // The item no longer exists in the current content. Type and id are already consumed, so the
    // rest is skipped to reach the next record: for a weapon 24 - 8 = 16 bytes.
    if (!IsObjectType(id.mType))
    {
      record.Skip(static_cast<uint32_t>(length - kItemHead));
      continue;
    }
    // The translated type decides how ReadItemRest reads on. A weapon of 24 bytes that turned into
    // armor of 17 would leave 7 bytes unread and shift all later records, so the load fails here.
    if (ItemLength(id.mType) != length)
    {
      record.MarkBad("Saved item record " + std::to_string(i) + " changed its kind");
      return -1;
    }
    ReadItemRest(record, id, *this);
  }
  return record.IsBad() ? -1 : 0;
}

int Player::ReadEffects(PacketData& record, const RecordTranslation& translation)
{
  // An effect takes at least 8 bytes: its item id and the count of its remaining times.
  uint32_t count = record.GetCount(8);
  for (uint32_t i = 0; i < count && !record.IsBad(); ++i)
  {
    ActiveEffect effect;
    ObjectID id = translation.TranslateID(ObjectID(eUsableItem, record.GetUInt()));
    effect.mItem = id.mID;
    effect.mRemaining.resize(record.GetCount(4));
    for (float& remaining : effect.mRemaining)
      remaining = record.GetFloat();
    // Tested only after the times have been read, so that an effect whose item is gone is dropped
    // without losing the place in the record.
    if (id.mType == eUsableItem)
      mEffects.push_back(std::move(effect));
  }
  return record.IsBad() ? -1 : 0;
}

int Player::ReadCrafting(PacketData& record, const RecordTranslation& translation)
{
  int32_t stored = record.GetInt();
  mCraftProgress = record.GetFloat();
  mCraftAmount = record.GetFloat();
  if (ReadArray(record, translation, mCraftInputs) < 0)
    return -1;
  // The recipe is translated only after the inputs are loaded, since they must be read in either
  // case and are given back when the recipe is gone.
  mCraftRecipe = translation.TranslateRecipe(stored);
  if (mCraftRecipe < 0)
  {
    // No job without its recipe: its inputs return to the inventory.
    mCraftInputs.GiveAllToUser(*this, false);
    mCraftInputs.Clear();
    mCraftAmount = mCraftProgress = 0.0f;
  }
  return 0;
}

int Player::ReadExchangesAndCarried(PacketData& record, const RecordTranslation& translation)
{
  uint32_t exchanges = record.GetUInt();
  if (exchanges > kMostExchanges)
  {
    record.MarkBad("Saved player has " + std::to_string(exchanges) + " open exchanges");
    return -1;
  }
  for (uint32_t i = 0; i < exchanges; ++i)
  {
    // What the player had on offer comes back to it.
    ObjectArray offer;
    if (ReadArray(record, translation, offer) < 0)
      return -1;
    offer.GiveAllToUser(*this, false);
  }
  // A false flag means nothing was carried, but it can also come from a record that ran out, hence
  // the check.
  if (!record.GetBool())
    return record.IsBad() ? -1 : 0;
  std::unique_ptr<UniversalObject> carried;
  if (UniversalObject::FactoryLoad(record, translation.mItems, carried) < 0)
    return -1;
  // The building falls to the ground once the whole save is read (its object must not take the
  // id of an object still to be loaded).
  if (auto* building = dynamic_cast<WorldObject*>(carried.get()))
  {
    // Ownership passes from the general pointer to mCarried as a WorldObject. An object of another
    // kind fails the cast, stays with the local pointer and is destroyed on return.
    ObjectArray::ReserveID(building->mInvID);
    carried.release();
    mCarried.reset(building);
  }
  return 0;
}
