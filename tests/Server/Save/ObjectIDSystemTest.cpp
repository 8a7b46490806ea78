/*
 * Checks the table that lets a save keep its object ids when the game's content is reordered. The
 * fixture writes the table from one set of names, mSaved, and reads it back against another, so an
 * id stored under the old order can be followed to its name and on to its present index. Names or
 * ammunition halves that no longer exist, unknown category codes and damaged sections are covered
 * as well. Lookup failures are checked in the log, which SetUp opens in a temporary folder.
 */
#include "Server/Save/ObjectIDSystem.h"

#include "FakeItemNames.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
// A default-made id, which is what a translation gives when the stored object has no match.
constexpr ObjectID kNone;

ObjectID Id(int32_t type, uint32_t index)
{
  // The cast lets the tests build ids for type codes that the enumeration may not name, such as
  // 42.
  return ObjectID(static_cast<ObjectType>(type), index);
}

class ObjectIDSystemTest : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(ErrorLog::Open(mFolder.File("Server.log")));
    // An object's stored index is its place in these lists: "Copper" is material 1, "hollow" is
    // ammunition sub-type 1.
    mSaved.mNames = {{ObjectIDSystem::eMaterialCode, {"Iron", "Copper", "Stone", "Coal"}},
                     {ObjectIDSystem::eWeaponCode, {"pistol", "rifle"}},
                     {ObjectIDSystem::eAmmoTypeCode, {"9mm", "shells"}},
                     {ObjectIDSystem::eAmmoSubTypeCode, {"ball", "hollow", "buck"}},
                     {ObjectIDSystem::eArmorCode, {"vest"}},
                     {ObjectIDSystem::eWorldObjectCode, {"crate"}}};
    mSaved.mRecipes = {"Smelt Iron", "Make Wire"};
  }
  void TearDown() override { ErrorLog::Close(); }

  // Writes the table of mSaved and reads it back against `current`.
  ObjectIDSystem Load(const FakeItemNames& current)
  {
    PacketData packet;
    ObjectIDSystem::Write(packet, mSaved);
    // Reading starts at mPosition, so the packet is rewound after writing.
    packet.mPosition = 0;
    ObjectIDSystem table;
    EXPECT_EQ(table.Read(packet, current), 0);
    // The section must be read to its last byte, since in a save file the next section begins
    // right behind it.
    EXPECT_EQ(packet.Remaining(), 0u);
    return table;
  }
  bool Logged(const std::string& text) const { return mFolder.Read("Server.log").find(text) != std::string::npos; }

  TempFolder mFolder;
  FakeItemNames mSaved;
};
} // namespace

TEST_F(ObjectIDSystemTest, SectionListsCategoriesInTheirWrittenOrder)
{
  PacketData packet;
  ObjectIDSystem::Write(packet, mSaved);
  packet.mPosition = 0;
  // 4 materials, 2 weapons, 2 ammunition types, 3 sub-types, 1 armor and 1 world object make 13.
  ASSERT_EQ(packet.GetUInt(), 13u);
  std::vector<int32_t> codes;
  for (int i = 0; i < 13; ++i)
  {
    // Each entry is a name, a category code and an index. The string has to be read even though it
    // is not checked, to reach the code behind it.
    packet.GetString();
    codes.push_back(packet.GetInt());
    packet.GetInt();
  }
  EXPECT_EQ(codes, (std::vector<int32_t>{0, 0, 0, 0, 3, 3, 7, 7, 8, 8, 8, 4, 6}));
  // The recipes follow as a second list with its own count, holding names alone because their
  // order gives the index.
  EXPECT_EQ(packet.GetUInt(), 2u);
  EXPECT_EQ(packet.GetString(), "Smelt Iron");
}

TEST_F(ObjectIDSystemTest, EmptyContentWritesTwoZeroCounts)
{
  PacketData packet;
  ObjectIDSystem::Write(packet, FakeItemNames());
  // Two counts of four bytes each and nothing else.
  EXPECT_EQ(packet.Size(), 8u);
}

TEST_F(ObjectIDSystemTest, StoredIdsFollowTheirNamesAcrossAContentChange)
{
  FakeItemNames current;
  // Reordered, renamed in letter case, one material and one armor removed, a sub-type removed.
  current.mNames = {{ObjectIDSystem::eMaterialCode, {"coal", "STONE", "sand", "tin", "lead", "gold", "silver", "iron"}},
                    {ObjectIDSystem::eWeaponCode, {"Rifle", "Pistol"}},
                    {ObjectIDSystem::eAmmoTypeCode, {"shells", "9MM"}},
                    {ObjectIDSystem::eAmmoSubTypeCode, {"buck", "ball"}},
                    {ObjectIDSystem::eWorldObjectCode, {"bench", "crate"}}};
  current.mRecipes = {"make wire"};
  ObjectIDSystem table = Load(current);

  struct Case
  {
    ObjectID mStored;
    ObjectID mCurrent;
  };
  // Type 5 packs two indices into one number: the sub-type in the high 16 bits, the ammunition
  // type in the low 16. Each half is translated by itself. A lost sub-type becomes 0xFFFF while
  // the type is kept, but without a known type the whole id is dropped.
  const Case cases[] = {
    {Id(0, 0), Id(0, 7)},               // iron moved from 0 to 7
    {Id(0, 2), Id(0, 1)},               // "Stone" matches "STONE"
    {Id(0, 1), kNone},                  // copper is gone
    {Id(0, 9), kNone},                  // an index the save never listed
    {Id(3, 0), Id(3, 1)},               // weapons swapped
    {Id(4, 0), kNone},                  // armor removed
    {Id(6, 0), Id(6, 1)},               // world object type
    {Id(7, 0), Id(7, 1)},               // halves may be translated directly
    {Id(5, (0u << 16) | 0u), Id(5, (1u << 16) | 1u)},      // 9mm ball -> 9MM ball
    {Id(5, (2u << 16) | 1u), Id(5, (0u << 16) | 0u)},      // shells buck
    {Id(5, (1u << 16) | 0u), Id(5, (0xFFFFu << 16) | 1u)}, // hollow removed, 9mm kept
    {Id(5, (0u << 16) | 5u), kNone},                       // unknown ammunition type
  };
  for (const Case& c : cases)
    EXPECT_EQ(table.TranslateID(c.mStored), c.mCurrent) << c.mStored.mType << "/" << c.mStored.mID;

  EXPECT_TRUE(Logged("Could not find item with name: 'Copper' type: 0"));
  EXPECT_TRUE(Logged("Could not find item with name: 'vest' type: 4"));
  EXPECT_TRUE(Logged("Could not find item with name: 'hollow' type: 8"));
  // The saved name can still be asked for after the object has left the content; ammunition gives
  // both halves joined by a colon.
  EXPECT_EQ(table.GetSavedName(Id(0, 1)), "Copper");
  EXPECT_EQ(table.GetSavedName(Id(5, (1u << 16) | 0u)), "9mm:hollow");
  EXPECT_EQ(table.GetSavedName(Id(0, 40)), "Unknown");
  // "Smelt Iron" is gone and gives -1, "Make Wire" moved from 1 to 0 and matches in any letter
  // case, and 7 was never in the save.
  EXPECT_EQ(table.TranslateRecipe(0), -1);
  EXPECT_EQ(table.TranslateRecipe(1), 0);
  EXPECT_EQ(table.TranslateRecipe(7), -1);
}

TEST_F(ObjectIDSystemTest, TypeFiveIsNeverLookedUpDirectly)
{
  mSaved.mNames = {{5, {"odd"}}};
  FakeItemNames current;
  current.mNames = {{5, {"odd"}}};
  ObjectIDSystem table = Load(current);
  // Id 5 is resolved through the ammunition type and sub-type lists. Both are empty here, so a
  // name filed under code 5 itself is of no use.
  EXPECT_EQ(table.TranslateID(Id(5, 0)), kNone);
}

TEST_F(ObjectIDSystemTest, UnknownCategoryCodesMatchNothing)
{
  PacketData packet;
  // A section built by hand: one entry "thing" with category 42 and index 0, then no recipes.
  packet.AddUInt(1);
  packet.AddString("thing");
  packet.AddInt(42);
  packet.AddInt(0);
  packet.AddUInt(0);
  packet.mPosition = 0;
  ObjectIDSystem table;
  FakeItemNames current;
  // The current content lists the same name under 42, so it is the unknown code that prevents the
  // match, while the read itself still succeeds.
  current.mNames = {{42, {"thing"}}};
  ASSERT_EQ(table.Read(packet, current), 0);
  EXPECT_EQ(table.TranslateID(Id(42, 0)), kNone);
  EXPECT_TRUE(Logged("Could not find item with name: 'thing' type: 42"));
}

TEST_F(ObjectIDSystemTest, DamagedSectionsAreRefused)
{
  // The three packets claim a million entries but hold one name, end inside a name, and stop
  // before the recipe count. Each must give -1 and mark the packet bad.
  PacketData hugeCount;
  hugeCount.AddUInt(1000000);
  hugeCount.AddString("a");
  PacketData cutName;
  cutName.AddUInt(1);
  cutName.AddBytes("abcdefghijkl", 12);
  PacketData noRecipeCount;
  noRecipeCount.AddUInt(0);
  for (PacketData* packet : {&hugeCount, &cutName, &noRecipeCount})
  {
    packet->mPosition = 0;
    ObjectIDSystem table;
    EXPECT_EQ(table.Read(*packet, mSaved), -1);
    EXPECT_TRUE(packet->IsBad());
  }
}
