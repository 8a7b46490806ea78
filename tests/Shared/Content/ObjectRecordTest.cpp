// Item instances and the inventory-object and object-array records the server writes.

#include "Shared/Content/ObjectArray.h"
#include "Shared/Content/SavedItemIDs.h"
#include "Shared/Content/UniversalObject.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"

#include "Support/TempFolder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// Builds records the way the server writes them.
class RecordWriter
{
public:
  // Returns the writer itself, so a record is written as one chained expression whose order is the
  // byte order of the record.
  RecordWriter& Int(int32_t value)
  {
    mPacket.AddInt(value);
    return *this;
  }
  RecordWriter& UInt(uint32_t value)
  {
    mPacket.AddUInt(value);
    return *this;
  }
  RecordWriter& Float(float value)
  {
    mPacket.AddFloat(value);
    return *this;
  }
  RecordWriter& Byte(uint8_t value)
  {
    mPacket.AddByte(value);
    return *this;
  }
  // Type, id and inventory id of one entry.
  RecordWriter& Head(int32_t type, uint32_t id, uint32_t invID) { return Int(type).UInt(id).UInt(invID); }

  // A buffer of the bytes written so far, read from the start; `drop` bytes cut off the end.
  PacketData Reader(uint32_t drop = 0) const
  {
    // `drop` must not exceed Size(): the subtraction is unsigned and would wrap. Dropping exactly
    // Size() gives an empty buffer, which the truncation tests use as their last case.
    return PacketData(mPacket.mData.data(), mPacket.Size() - drop);
  }
  uint32_t Size() const { return mPacket.Size(); }

private:
  PacketData mPacket;
};

// Each test gets its own log in a temporary folder. ErrorLog is opened and closed through static
// calls, so it has to be closed again before the next test opens its own file.
class ObjectRecordTest : public testing::Test
{
protected:
  void SetUp() override { ASSERT_TRUE(ErrorLog::Open(mFolder.File("Test.log"))); }
  void TearDown() override { ErrorLog::Close(); }

  // Reads the whole log anew on each call and looks for a substring, so it also sees lines written
  // by earlier steps of the same test.
  bool Logged(const std::string& text) const { return mFolder.Read("Test.log").find(text) != std::string::npos; }

  TempFolder mFolder;
};

// One entry of every kind, as a container holding all of them would carry it.
RecordWriter EveryKind()
{
  // The count comes first, then one entry per type in the order of the type values 0 to 6, with
  // inventory ids 101 to 107. Tests derive the expected type and inventory id from the loop index,
  // so a new entry must keep both sequences.
  RecordWriter writer;
  writer.UInt(7);
  writer.Head(eMaterial, 4, 101).Float(2.5f);
  writer.Head(eProduct, 5, 102).Float(3.0f);
  writer.Head(eUsableItem, 6, 103).Float(0.25f);
  // After the head a weapon carries its loaded count, the packed ammunition and its condition.
  // AmmoRef(1, 2) packs to 2 x 65536 + 1 = 131073, which differs from the packing of (2, 1), so
  // swapped halves would show.
  writer.Head(eWeapon, 1, 104).UInt(12).UInt(AmmoRef(1, 2).Packed()).Float(0.75f);
  // The flag is neither 0 nor 1, so a reader that compares it with 1 would fail the test. The
  // armor's tail has one byte beside its float, which makes it the only entry whose length is not
  // a multiple of four.
  writer.Head(eArmor, 2, 105).Byte(0x07).Float(0.5f);
  // An ammunition entry has no plain index: its id is the packed pair, here 65536 + 3 = 65539.
  writer.Head(eAmmo, AmmoRef(3, 1).Packed(), 106).UInt(30);
  writer.Head(eWorldObject, 9, 107).Float(1.5f);
  return writer;
}
} // namespace

// The pointer form of dynamic_cast gives null when the class is wrong, so it is asserted before
// use. The reference form used further down throws std::bad_cast instead and fails the test that
// way.
TEST_F(ObjectRecordTest, CreateGivesTheClassOfEachTypeWithItsDefaults)
{
  // Kinds run from 0 to 6, so 7 is the first value past them and -1 the one before. Both give null
  // and not a generic object, so a caller has to check the result.
  EXPECT_EQ(UniversalObject::Create(7), nullptr);
  EXPECT_EQ(UniversalObject::Create(-1), nullptr);

  auto weapon = UniversalObject::Create(eWeapon);
  auto* weaponObject = dynamic_cast<WeaponObject*>(weapon.get());
  ASSERT_NE(weaponObject, nullptr);
  EXPECT_EQ(weaponObject->mAmmo, AmmoRef(-1, -1));
  EXPECT_EQ(weaponObject->mAmmoCount, 0u);
  EXPECT_EQ(weaponObject->mCondition, 1.0f);
  // A new object knows its type but not yet which entry of it: the id is all ones until a record
  // or a caller sets it.
  EXPECT_EQ(weapon->mTypeID, ObjectID(eWeapon, 0xFFFFFFFFu));
  EXPECT_EQ(weapon->mInvID, 0u);

  auto product = UniversalObject::Create(eProduct);
  auto* productObject = dynamic_cast<InventoryObject*>(product.get());
  ASSERT_NE(productObject, nullptr);
  EXPECT_EQ(productObject->mCount, 0.0f);
  EXPECT_EQ(product->mTypeID.mType, eProduct);
  auto worldObject = UniversalObject::Create(eWorldObject);
  EXPECT_EQ(dynamic_cast<WorldObject&>(*worldObject).mScale, 1.0f);
  EXPECT_EQ(dynamic_cast<WorldObject&>(*worldObject).mHealth, 100.0f);
  auto armor = UniversalObject::Create(eArmor);
  EXPECT_FALSE(dynamic_cast<ArmorObject&>(*armor).mEquipped);
  EXPECT_EQ(dynamic_cast<ArmorObject&>(*armor).mCondition, 1.0f);
  auto ammo = UniversalObject::Create(eAmmo);
  EXPECT_EQ(dynamic_cast<AmmoObject&>(*ammo).mCount, 0u);
}

TEST_F(ObjectRecordTest, ArrayRecordReadsEveryKind)
{
  PacketData packet = EveryKind().Reader();
  ObjectArray array;
  ASSERT_EQ(array.Load(packet), 0);
  ASSERT_EQ(array.GetObjectCount(), 7u);
  // Nothing may be left over. Entries follow each other without a length field, so one kind read a
  // byte too short or too long would shift every entry after it.
  EXPECT_EQ(packet.Remaining(), 0u);

  for (uint32_t i = 0; i < 7; ++i)
  {
    EXPECT_EQ(array.GetObjectAt(i)->mTypeID.mType, static_cast<ObjectType>(i));
    EXPECT_EQ(array.GetObjectAt(i)->mInvID, 101 + i);
  }
  EXPECT_EQ(dynamic_cast<InventoryObject&>(*array.GetObjectAt(0)).mCount, 2.5f);
  EXPECT_EQ(array.GetObjectAt(2)->mTypeID.mID, 6u);

  auto& weapon = dynamic_cast<WeaponObject&>(*array.GetObjectAt(3));
  EXPECT_EQ(weapon.mTypeID.mID, 1u);
  EXPECT_EQ(weapon.mAmmoCount, 12u);
  EXPECT_EQ(weapon.mAmmo, AmmoRef(1, 2)); // low half type, high half sub-type
  EXPECT_EQ(weapon.mCondition, 0.75f);

  auto& armor = dynamic_cast<ArmorObject&>(*array.GetObjectAt(4));
  EXPECT_TRUE(armor.mEquipped); // any non-zero flag byte
  EXPECT_EQ(armor.mCondition, 0.5f);

  auto& ammo = dynamic_cast<AmmoObject&>(*array.GetObjectAt(5));
  EXPECT_EQ(ammo.GetAmmo(), AmmoRef(3, 1));
  EXPECT_EQ(ammo.mCount, 30u);

  auto& worldObject = dynamic_cast<WorldObject&>(*array.GetObjectAt(6));
  EXPECT_EQ(worldObject.mTypeID.mID, 9u);
  EXPECT_EQ(worldObject.mScale, 1.5f);
  // The record has a scale but no health, so health keeps the default given at creation.
  EXPECT_EQ(worldObject.mHealth, 100.0f);
}

// Loading replaces the content instead of adding to it. A count of zero is a valid record and
// returns 0, not an error, and an index past the end gives null.
TEST_F(ObjectRecordTest, EmptyRecordEmptiesTheArray)
{
  ObjectArray array;
  PacketData full = EveryKind().Reader();
  ASSERT_EQ(array.Load(full), 0);
  PacketData empty = RecordWriter().UInt(0).Reader();
  ASSERT_EQ(array.Load(empty), 0);
  EXPECT_EQ(array.GetObjectCount(), 0u);
  EXPECT_EQ(array.GetObjectAt(0), nullptr);
}

// Type -1 marks an empty slot. It takes 16 bytes like a material, a 12-byte head and a 4-byte
// count, and is included in the announced 3, but gives no object in the array.
TEST_F(ObjectRecordTest, EmptySlotsAreSteppedOverByTheirLength)
{
  RecordWriter writer;
  writer.UInt(3);
  writer.Head(-1, 0xFFFFFFFFu, 0).Float(0.0f);
  writer.Head(eAmmo, AmmoRef(0, 0).Packed(), 5).UInt(8);
  writer.Head(-1, 0xFFFFFFFFu, 0).Float(0.0f);
  PacketData packet = writer.Reader();
  ObjectArray array;
  ASSERT_EQ(array.Load(packet), 0);
  EXPECT_EQ(packet.Remaining(), 0u);
  ASSERT_EQ(array.GetObjectCount(), 1u);
  EXPECT_EQ(dynamic_cast<AmmoObject&>(*array.GetObjectAt(0)).mCount, 8u);
  // Empty slots are normal in a record, so skipping them must not write an error.
  EXPECT_FALSE(Logged("Error"));
}

TEST_F(ObjectRecordTest, AnUnknownTypeEndsTheListKeepingTheEntriesBeforeIt)
{
  // A record of type 9 has no known length: what follows it cannot be placed, so the material
  // after it must not be read from the middle of the unknown record.
  RecordWriter writer;
  writer.UInt(3);
  writer.Head(eAmmo, AmmoRef(0, 0).Packed(), 5).UInt(8);
  writer.Head(9, 1, 6).UInt(0).UInt(0).Float(1.0f);
  writer.Head(eMaterial, 2, 7).Float(3.0f);
  PacketData packet = writer.Reader();
  ObjectArray array;
  // An object held before the load shows which rule applies: an unknown type still replaces the
  // old content with the entries read so far, while a record that is cut short leaves the old
  // content alone.
  array.AddInv(ObjectID(eProduct, 1), 1.0f);
  EXPECT_EQ(array.Load(packet), -1);
  // The buffer is marked bad, so a caller cannot go on reading further records from a position
  // that means nothing.
  EXPECT_TRUE(packet.IsBad());
  ASSERT_EQ(array.GetObjectCount(), 1u);
  EXPECT_EQ(array.GetObjectAt(0)->mTypeID.mType, eAmmo);
  // The entry number in the message counts from 0: entry 1 is the second of the three.
  EXPECT_TRUE(Logged("Error: Object array record ends at entry 1 of 3: its type is unknown; the 1 objects before it "
                     "are kept"));
}

namespace
{
// The save's table of a world whose mods changed: materials moved from index 4 to 7, usable
// items are gone.
class ChangedContent : public SavedItemIDs
{
public:
  // A default ObjectID tells the loader that the item no longer exists. An id that did not change
  // has to be returned as it is, since the loader uses the answer for every entry.
  ObjectID TranslateID(ObjectID stored) const override
  {
    if (stored.mType == eUsableItem)
      return ObjectID();
    if (stored.mType == eMaterial && stored.mID == 4)
      return ObjectID(eMaterial, 7);
    return stored;
  }
  // Supplies the name for the error message, as an item that is gone can no longer be named
  // through the current content.
  std::string GetSavedName(ObjectID stored) const override
  {
    return stored.mType == eUsableItem ? "Old Bread" : "Unknown";
  }
};
} // namespace

// Seven entries go in and six come out. The dropped one is still read to its end, so the buffer is
// used up, and the load counts as a success: content missing from a save is logged, not refused.
TEST_F(ObjectRecordTest, SavedArraysTranslateTheirIdsAndDropWhatIsGone)
{
  PacketData packet = EveryKind().Reader();
  ChangedContent table;
  ObjectArray array;
  ASSERT_EQ(array.Load(packet, &table), 0);
  EXPECT_EQ(packet.Remaining(), 0u);
  ASSERT_EQ(array.GetObjectCount(), 6u);
  EXPECT_EQ(array.GetObjectAt(0)->mTypeID, ObjectID(eMaterial, 7));
  EXPECT_EQ(dynamic_cast<InventoryObject&>(*array.GetObjectAt(0)).mCount, 2.5f);
  EXPECT_EQ(array.GetObjectAt(2)->mTypeID.mType, eWeapon); // the usable item is gone, the rest follow in step
  // The world object was entry 6 of the record and is now at 5, because a dropped entry leaves no
  // gap.
  EXPECT_EQ(dynamic_cast<WorldObject&>(*array.GetObjectAt(5)).mScale, 1.5f);
  EXPECT_TRUE(Logged(":UniversalObject::FactoryLoad:"));
  EXPECT_TRUE(Logged("Error: Could not load object: 'Old Bread, Object type no longer exists"));
}

// Unlike an array, a single slot cannot leave its item out. An item that is gone turns the slot
// into an empty one that keeps its inventory id, and the call still returns 0.
TEST_F(ObjectRecordTest, SavedInventorySlotsTranslateTheirIds)
{
  ChangedContent table;
  InventoryObject slot;
  PacketData moved = RecordWriter().Head(eMaterial, 4, 12).Float(6.5f).Reader();
  ASSERT_EQ(slot.LoadInventoryObject(moved, &table), 0);
  EXPECT_EQ(slot.mTypeID, ObjectID(eMaterial, 7));
  EXPECT_EQ(slot.mCount, 6.5f);

  PacketData gone = RecordWriter().Head(eUsableItem, 3, 13).Float(2.0f).Reader();
  // The slot still holds the material of the first load, so this also shows that the old type does
  // not survive.
  ASSERT_EQ(slot.LoadInventoryObject(gone, &table), 0);
  EXPECT_EQ(slot.mTypeID, ObjectID()); // an empty slot
  EXPECT_EQ(slot.mInvID, 13u);
  EXPECT_EQ(gone.Remaining(), 0u);
}

// Loading must not touch the array until the whole record has been read. The last passes cut into
// the count itself, and the final one leaves an empty buffer.
TEST_F(ObjectRecordTest, TruncatedRecordsLeaveTheArrayAsItWas)
{
  RecordWriter full = EveryKind();
  ObjectArray array;
  PacketData first = full.Reader();
  ASSERT_EQ(array.Load(first), 0);
  // Every cut inside the record, from the count itself to the last field's last byte.
  for (uint32_t drop = 1; drop <= full.Size(); ++drop)
  {
    PacketData cut = full.Reader(drop);
    EXPECT_EQ(array.Load(cut), -1) << "dropped " << drop;
    // Fatal on purpose: the next line dereferences entry 6, which is null if the array has shrunk.
    ASSERT_EQ(array.GetObjectCount(), 7u) << "dropped " << drop;
    EXPECT_EQ(array.GetObjectAt(6)->mTypeID.mType, eWorldObject);
  }
  EXPECT_TRUE(Logged("Error: Inventory object record ends early"));
}

TEST_F(ObjectRecordTest, CountBeyondTheRemainingBytesIsRefusedBeforeReading)
{
  // 0x40000000 entries would need far more than the 12 bytes that follow.
  PacketData packet = RecordWriter().UInt(0x40000000u).Head(eMaterial, 0, 0).Reader();
  // A size check that multiplied in 32 bits would miss this count: 0x40000000 x 16 bytes is 2 to
  // the power of 34, which wraps to 0 and looks as if it fits.
  ObjectArray array;
  EXPECT_EQ(array.Load(packet), -1);
  EXPECT_EQ(array.GetObjectCount(), 0u);
  EXPECT_TRUE(Logged("Error: Object array record announces more objects than it holds"));
}

TEST_F(ObjectRecordTest, LoadInventoryObjectOfAnEmptySlotReadsTheWholeRecord)
{
  // The writer gives an empty slot its count as for any stack: the next record must start after it.
  InventoryObject written;
  written.mInvID = 77;
  PacketData packet;
  written.Write(packet);
  RecordWriter next = RecordWriter().Head(eMaterial, 3, 78).Float(2.0f);
  PacketData after = next.Reader();
  packet.AddBytes(after.mData.data(), after.Size());
  // Reading has to begin at the first record, so the position is set back after both have been
  // written.
  packet.mPosition = 0;

  // The slot starts with a type and a count of 4, so the checks below fail if any field is left as
  // it was.
  InventoryObject slot(eMaterial);
  slot.mCount = 4.0f;
  ASSERT_EQ(slot.LoadInventoryObject(packet), 0);
  EXPECT_EQ(slot.mTypeID, ObjectID());
  EXPECT_EQ(slot.mInvID, 77u);
  EXPECT_EQ(slot.mCount, 0.0f);
  InventoryObject second;
  ASSERT_EQ(second.LoadInventoryObject(packet), 0);
  EXPECT_EQ(second.mTypeID, ObjectID(eMaterial, 3));
  EXPECT_EQ(second.mCount, 2.0f);
  EXPECT_EQ(packet.Remaining(), 0u);
}

// The slot is built without a type and takes it from the record, here a usable item.
TEST_F(ObjectRecordTest, LoadInventoryObjectReadsAMaterial)
{
  InventoryObject slot;
  PacketData packet = RecordWriter().Head(eUsableItem, 3, 12).Float(6.5f).Reader();
  ASSERT_EQ(slot.LoadInventoryObject(packet), 0);
  EXPECT_EQ(slot.mTypeID, ObjectID(eUsableItem, 3));
  EXPECT_EQ(slot.mInvID, 12u);
  EXPECT_EQ(slot.mCount, 6.5f);
}

// A refused record must leave the slot unchanged and the buffer usable. A weapon's record is 12
// bytes of head plus count, ammunition and condition at 4 bytes each, so the position ends at 24
// and the next record could be read from there.
TEST_F(ObjectRecordTest, LoadInventoryObjectRefusesOtherKinds)
{
  InventoryObject slot(eMaterial);
  slot.mTypeID.mID = 2;
  slot.mCount = 1.0f;
  PacketData packet = RecordWriter().Head(eWeapon, 0, 5).UInt(0).UInt(0).Float(1.0f).Reader();
  EXPECT_EQ(slot.LoadInventoryObject(packet), -1);
  EXPECT_EQ(slot.mTypeID, ObjectID(eMaterial, 2));
  EXPECT_EQ(slot.mCount, 1.0f);
  EXPECT_EQ(packet.mPosition, 24u); // the weapon's whole record was stepped over
  EXPECT_FALSE(packet.IsBad());
  EXPECT_TRUE(Logged(":InventoryObject::LoadInventoryObject:"));
  EXPECT_TRUE(Logged("Error: Loaded inventory object into incorrect object type. Type is 0 and tried to load type 3"));

  // A type no record has leaves nothing to step over by: the buffer is refused from there on.
  PacketData unknown = RecordWriter().Head(12, 0, 5).Float(1.0f).Reader();
  EXPECT_EQ(slot.LoadInventoryObject(unknown), -1);
  EXPECT_TRUE(unknown.IsBad());
  EXPECT_EQ(slot.mTypeID, ObjectID(eMaterial, 2));
}

// The record is 16 bytes, cut by 1 to 16. Every pass uses a new slot, so a field changed in one
// pass cannot hide behind another, and all fields are compared because a partial read would set
// the first ones.
TEST_F(ObjectRecordTest, LoadInventoryObjectOfATruncatedRecordChangesNothing)
{
  RecordWriter full = RecordWriter().Head(eMaterial, 3, 12).Float(6.5f);
  for (uint32_t drop = 1; drop <= full.Size(); ++drop)
  {
    InventoryObject slot(eProduct);
    slot.mCount = 2.0f;
    PacketData cut = full.Reader(drop);
    EXPECT_EQ(slot.LoadInventoryObject(cut), -1) << "dropped " << drop;
    EXPECT_EQ(slot.mTypeID, ObjectID(eProduct, 0xFFFFFFFFu));
    EXPECT_EQ(slot.mInvID, 0u);
    EXPECT_EQ(slot.mCount, 2.0f);
  }
}

TEST_F(ObjectRecordTest, ReadFieldsRefusesATypeThatDoesNotFitTheClass)
{
  // A script may set mType of an inventory object; its record tail must not be read as a weapon.
  InventoryObject item(eMaterial);
  item.mTypeID.mType = eWeapon;
  // The buffer holds 16 bytes, more than the 12 of a weapon's tail, so the refusal comes from the
  // class check and not from a short record.
  PacketData packet = RecordWriter().UInt(1).UInt(2).UInt(3).Float(0.5f).Reader();
  EXPECT_EQ(item.ReadFields(packet), -1);
  EXPECT_TRUE(Logged("Error: Inventory object of type 3 is not of that type's class"));
}

// Whole amounts are cut toward zero, so 2.7 gives 2 and -2.7 gives -2. Converting a float beyond
// the int range is undefined in C++, hence the limit for 1e20. A weapon has no count and stands
// for one item.
TEST_F(ObjectRecordTest, AmountsByKind)
{
  InventoryObject material(eMaterial);
  material.mCount = 2.7f;
  EXPECT_EQ(material.GetAmountInt(), 2);
  EXPECT_EQ(material.GetAmountFloat(), 2.7f);
  material.mCount = -2.7f;
  EXPECT_EQ(material.GetAmountInt(), -2);
  material.mCount = 1e20f; // a count from outside stays inside the int range
  EXPECT_EQ(material.GetAmountInt(), INT32_MAX);

  WeaponObject weapon;
  EXPECT_EQ(weapon.GetAmountFloat(), 1.0f);
  EXPECT_EQ(weapon.GetAmountInt(), 1);

  AmmoObject ammo;
  ammo.mCount = 30;
  EXPECT_EQ(ammo.GetAmountFloat(), 30.0f);
  EXPECT_EQ(ammo.GetAmountInt(), 30);

  // A slot without a type also answers 1, so the amount alone does not tell an empty slot from a
  // single item.
  InventoryObject empty;
  EXPECT_EQ(empty.GetAmountInt(), 1);
}

// Only the low half of the id is compared, so sub-types 0 and 1 of type 2 add up to 10 + 5 = 15.
TEST_F(ObjectRecordTest, AmmoCountAddsEverySubTypeOfOneType)
{
  RecordWriter writer;
  writer.UInt(4);
  writer.Head(eAmmo, AmmoRef(2, 0).Packed(), 1).UInt(10);
  writer.Head(eAmmo, AmmoRef(2, 1).Packed(), 2).UInt(5);
  writer.Head(eAmmo, AmmoRef(3, 0).Packed(), 3).UInt(7);
  // A trap: material 2 has the same id value as AmmoRef(2, 0) packed, so a sum that ignored the
  // object type would give 115.
  writer.Head(eMaterial, 2, 4).Float(100.0f);
  PacketData packet = writer.Reader();
  ObjectArray array;
  ASSERT_EQ(array.Load(packet), 0);
  EXPECT_EQ(array.GetAmmoCount(2), 15);
  EXPECT_EQ(array.GetAmmoCount(3), 7);
  EXPECT_EQ(array.GetAmmoCount(4), 0);
  EXPECT_EQ(array.GetAmmoCount(-1), 0);
}

// The type is the low half and the sub-type the high half, so (2, 1) is 1 x 65536 + 2 = 65538.
// Both halves must be non-negative to be valid. The default of -1 and -1 packs to all ones, and
// unpacking has to bring the negative halves back.
TEST(AmmoRefTest, PackingAndValidity)
{
  EXPECT_FALSE(AmmoRef().Valid());
  EXPECT_EQ(AmmoRef().Packed(), 0xFFFFFFFFu);
  EXPECT_TRUE(AmmoRef(0, 0).Valid());
  EXPECT_FALSE(AmmoRef(3, -1).Valid());
  EXPECT_FALSE(AmmoRef(-1, 3).Valid());
  EXPECT_EQ(AmmoRef(2, 1).Packed(), 65538u);
  EXPECT_EQ(AmmoRef::FromPacked(65538u), AmmoRef(2, 1));
  EXPECT_EQ(AmmoRef::FromPacked(0xFFFFFFFFu), AmmoRef());
}
