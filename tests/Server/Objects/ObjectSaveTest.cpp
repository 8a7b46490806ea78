// The objects section of the world save: what is written comes back the same, and a damaged
// section loses nothing that can still be read.

#include "ObjectTestWorld.h"

#include "Server/Objects/BatteryObject.h"
#include "Server/Objects/ContainerObject.h"
#include "Server/Objects/FurnaceObject.h"
#include "Server/Objects/GeneratorObject.h"
#include "Server/Save/SaveTranslation.h"
#include "Shared/Content/ObjectArray.h"
#include "Shared/Content/SavedItemIDs.h"
#include "Shared/FileSystem/IDGenerator.h"
#include "Shared/Foundation/PacketData.h"

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <limits>

namespace
{
using Bytes = std::vector<uint8_t>;

// Byte offsets in an object record.
constexpr size_t kTypeAt = 0;
constexpr size_t kIDAt = 4;
constexpr size_t kPositionAt = 16 + 48;
constexpr size_t kClassDataAt = 96;

InventoryObject Item(int32_t id, float count)
{
  InventoryObject item(eMaterial);
  item.mTypeID = ObjectID(eMaterial, id);
  item.mCount = count;
  return item;
}

// The records of a section, each without its length.
std::vector<Bytes> Records(const Bytes& section)
{
  PacketData save(section.data(), static_cast<uint32_t>(section.size()));
  std::vector<Bytes> records(save.GetUInt());
  for (Bytes& record : records)
    save.GetBlob(record);
  return records;
}
Bytes Join(const std::vector<Bytes>& records)
{
  PacketData save;
  save.AddInt(static_cast<int32_t>(records.size()));
  for (const Bytes& record : records)
    save.AddBlob(record.data(), static_cast<uint32_t>(record.size()));
  return Bytes(save.mData.begin(), save.mData.end());
}
class ObjectSaveTest : public ObjectTestWorld
{
protected:
  // One object of every class, with class data, at rest.
  void PlaceOneOfEach()
  {
    auto* furnace = static_cast<FurnaceObject*>(mObjects->CreateObject(Type("furnace")));
    furnace->mModelView.mPos = Fpt3(10, 10, 0);
    furnace->mFuel.mItem = Item(3, 2.0f);
    furnace->mRecipe = 4;
    furnace->mBatchAmount = 1.5f;
    furnace->mProgress = 0.25f;
    furnace->mContents.AddObject(Item(5, 7.0f));
    furnace->mState = FurnaceObject::eSmelting;
    ASSERT_TRUE(mObjects->NewObject(furnace));
    auto* chest = static_cast<ContainerObject*>(mObjects->CreateObject(Type("chest")));
    chest->mModelView.mPos = Fpt3(-10, 10, 0);
    chest->mContents.AddObject(Item(6, 1.0f));
    ASSERT_TRUE(mObjects->NewObject(chest));
    auto* generator = static_cast<GeneratorObject*>(mObjects->CreateObject(Type("generator")));
    generator->mModelView.mPos = Fpt3(-10, -10, 0);
    generator->mFuel.mItem = Item(3, 4.0f);
    ASSERT_TRUE(mObjects->NewObject(generator));
    auto* battery = static_cast<BatteryObject*>(mObjects->CreateObject(Type("battery")));
    battery->mModelView.mPos = Fpt3(10, -10, 0);
    battery->mCharge = 12.5f;
    ASSERT_TRUE(mObjects->NewObject(battery));
    Object* tree = mObjects->CreateObject(Type("tree"));
    tree->mModelView.mPos = Fpt3(30, 30, 0);
    tree->mScale = 1.25f;
    tree->mHP = 3.0f;
    ASSERT_TRUE(mObjects->NewObject(tree));
    Simulate(0.05f);
  }

  Bytes Section() const
  {
    PacketData save;
    mObjects->SaveObjects(save);
    return Bytes(save.mData.begin(), save.mData.end());
  }
  int Load(const Bytes& section)
  {
    PacketData save(section.data(), static_cast<uint32_t>(section.size()));
    return mObjects->LoadObjects(save, SaveTranslation());
  }
  // A fresh manager with the same types, as a server that starts again.
  void Restart()
  {
    gObjects = nullptr;
    mObjects.reset();
    mObjects = std::make_unique<ObjectManager>();
    gObjects = mObjects.get();
    for (const char* name : {"plain", "furnace", "chest", "tree", "generator"})
      AddType(name, mTypeClasses.at(name));
    AddType("battery", ObjectClass::eBattery, [](ObjectData& type) { type.mCapacityFuel = 100.0f; });
  }

  const std::map<std::string, ObjectClass> mTypeClasses = {
      {"plain", ObjectClass::eNormal},        {"furnace", ObjectClass::eFurnace},
      {"chest", ObjectClass::eContainer},     {"tree", ObjectClass::eHarvestable},
      {"generator", ObjectClass::eGenerator}, {"battery", ObjectClass::eBattery}};
};

template <class T>
void Poke(Bytes& bytes, size_t at, T value)
{
  std::memcpy(bytes.data() + at, &value, sizeof(value));
}

TEST_F(ObjectSaveTest, EmptyWorldWritesACountOfZeroOnly)
{
  EXPECT_EQ(Section(), Bytes(4, 0));
  EXPECT_EQ(Load(Section()), 0);
  EXPECT_TRUE(mLog.Contains("Loading 0 objects"));
}

TEST_F(ObjectSaveTest, EveryClassComesBackWithItsIdAndDataAndSavesTheSameBytes)
{
  PlaceOneOfEach();
  Bytes first = Section();
  std::vector<int32_t> ids;
  for (const std::unique_ptr<Object>& object : mObjects->Objects())
    ids.push_back(object->mID);

  Restart();
  ASSERT_EQ(Load(first), 0);
  ASSERT_EQ(mObjects->GetObjectCount(), 5u);
  EXPECT_TRUE(mLog.Contains("Loading 5 objects"));
  for (int32_t id : ids)
    EXPECT_NE(mObjects->FindObject(id), nullptr) << id;
  auto* furnace = dynamic_cast<FurnaceObject*>(mObjects->FindObject(ids[0]));
  ASSERT_NE(furnace, nullptr);
  EXPECT_EQ(furnace->mRecipe, 4);
  EXPECT_EQ(furnace->mState, uint32_t(FurnaceObject::eSmelting));
  EXPECT_EQ(furnace->mContents.GetObjectCount(), 1u);
  EXPECT_FALSE(furnace->mFuel.IsEmpty());
  EXPECT_FLOAT_EQ(dynamic_cast<BatteryObject*>(mObjects->FindObject(ids[3]))->mCharge, 12.5f);
  EXPECT_FLOAT_EQ(mObjects->FindObject(ids[4])->mScale, 1.25f);
  // Loaded objects start falling and settle where they were.
  Simulate(0.05f);
  EXPECT_EQ(Section(), first);
}

// The inventory ids of one server run, as the user manager hands them out.
struct InventoryIds
{
  InventoryIds() { ObjectArray::SetIDGenerator(&mIds); }
  ~InventoryIds() { ObjectArray::SetIDGenerator(nullptr); }
  IDGenerator mIds;
};

// With inventory ids handed out as in the server, each run its own: the fuel slots, filled by the
// windows without an inventory id, keep none through a load, and contents keep their ids, so a
// loaded world saves the same bytes.
TEST_F(ObjectSaveTest, InventoryIdsComeBackTheSameInARunOfTheirOwn)
{
  std::optional<InventoryIds> run;
  run.emplace();
  PlaceOneOfEach();
  Bytes first = Section();

  Restart();
  run.emplace();
  ASSERT_EQ(Load(first), 0);
  Simulate(0.05f);
  EXPECT_EQ(Section(), first);
}

// The save's item table as the server reads it: it lists the items and object types the save
// names, each as it stands in the running content here, and an id it does not list, as the empty
// slot's, is gone (type -1, index 0xFFFFFFFF).
class ItemTable : public SavedItemIDs
{
public:
  ObjectID TranslateID(ObjectID stored) const override { return stored.mType == eNoObjectType ? ObjectID() : stored; }
  std::string GetSavedName(ObjectID) const override { return "Unknown"; }
};

// A furnace whose fuel burnt out (type -1, id 0) and a generator never fuelled (type -1, id -1):
// an empty slot names no item, and the table, which has no entry for it, must not turn one form
// into the other.
TEST_F(ObjectSaveTest, EmptyFuelSlotsSaveTheSameThroughTheSavesItemTable)
{
  auto* furnace = static_cast<FurnaceObject*>(mObjects->CreateObject(Type("furnace")));
  furnace->mFuel.mItem = Item(3, 2.0f);
  furnace->mFuel.Empty();
  ASSERT_TRUE(mObjects->NewObject(furnace));
  ASSERT_TRUE(mObjects->NewObject(mObjects->CreateObject(Type("generator"))));
  Simulate(0.05f);
  Bytes first = Section();

  Restart();
  ItemTable table;
  SaveTranslation translation;
  translation.mItems = &table;
  PacketData save(first.data(), static_cast<uint32_t>(first.size()));
  ASSERT_EQ(mObjects->LoadObjects(save, translation), 0);
  Simulate(0.05f);
  EXPECT_EQ(Section(), first);
}

struct DamageCase
{
  const char* mName;
  std::function<Bytes(std::vector<Bytes>)> mDamage; // from the records of a furnace, chest, generator, battery, tree
  int mResult;
  size_t mLoaded;
  const char* mLogLine;
};

class ObjectSaveDamageTest : public ObjectSaveTest, public testing::WithParamInterface<DamageCase>
{
};

TEST_P(ObjectSaveDamageTest, LoadsWhatCanBeReadAndLogsTheRest)
{
  const DamageCase& c = GetParam();
  PlaceOneOfEach();
  Bytes section = c.mDamage(Records(Section()));
  Restart();
  EXPECT_EQ(Load(section), c.mResult);
  EXPECT_EQ(mObjects->GetObjectCount(), c.mLoaded);
  EXPECT_TRUE(mLog.Contains(c.mLogLine)) << mLog.Text();
  // Whatever was loaded holds distinct, non-zero ids and saves again.
  std::set<int32_t> ids;
  for (const std::unique_ptr<Object>& object : mObjects->Objects())
    EXPECT_TRUE(object->mID != 0 && ids.insert(object->mID).second);
  Bytes again = Section();
  EXPECT_EQ(Records(again).size(), c.mLoaded);
}

Bytes Truncated(std::vector<Bytes> records)
{
  Bytes section = Join(records);
  section.resize(section.size() - 10);
  return section;
}

Bytes HugeCount(std::vector<Bytes> records)
{
  Bytes section = Join(records);
  Poke<int32_t>(section, 0, 0x7FFFFFF0);
  return section;
}

Bytes ShortCount(std::vector<Bytes>)
{
  return Bytes{1, 0};
}

Bytes NaNPosition(std::vector<Bytes> records)
{
  Poke(records[4], kPositionAt, std::numeric_limits<float>::quiet_NaN());
  return Join(records);
}

Bytes FarPosition(std::vector<Bytes> records)
{
  Poke(records[4], kPositionAt + 8, 1e30f);
  return Join(records);
}

Bytes RemovedType(std::vector<Bytes> records)
{
  Poke<int32_t>(records[1], kTypeAt, 99);
  return Join(records);
}

// The chest's class data cut short: the record is skipped by its length.
Bytes BadClassData(std::vector<Bytes> records)
{
  records[1].resize(kClassDataAt + 2);
  return Join(records);
}

// The furnace record claims the chest's type: its class data do not read as a container's.
Bytes WrongClass(std::vector<Bytes> records)
{
  Bytes chestType(records[1].begin(), records[1].begin() + 4);
  std::copy(chestType.begin(), chestType.end(), records[0].begin());
  return Join(records);
}

Bytes ZeroID(std::vector<Bytes> records)
{
  Poke<int32_t>(records[2], kIDAt, 0);
  return Join(records);
}

Bytes DuplicateID(std::vector<Bytes> records)
{
  std::copy(records[0].begin() + kIDAt, records[0].begin() + kIDAt + 4, records[3].begin() + kIDAt);
  return Join(records);
}

INSTANTIATE_TEST_SUITE_P(
    Objects, ObjectSaveDamageTest,
    testing::Values(DamageCase{"Truncated", &Truncated, -1, 4, "runs past the end of the objects section"},
                    DamageCase{"HugeCount", &HugeCount, -1, 0, "announces more objects than it holds"},
                    DamageCase{"ShortCount", &ShortCount, -1, 0, "announces more objects than it holds"},
                    DamageCase{"NaNPosition", &NaNPosition, 0, 4, "Refused a new tree"},
                    DamageCase{"FarPosition", &FarPosition, 0, 4, "Refused a new tree"},
                    DamageCase{"RemovedType", &RemovedType, 0, 4, "Could not load object: '99, Object type no longer exists"},
                    DamageCase{"BadClassData", &BadClassData, 0, 4, "is damaged and was not loaded"},
                    DamageCase{"WrongClass", &WrongClass, 0, 4, "is damaged and was not loaded"},
                    DamageCase{"ZeroID", &ZeroID, 0, 5, "has no id; it gets a new one"},
                    DamageCase{"DuplicateID", &DuplicateID, 0, 5, "gets a new one"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return info.param.mName; });
} // namespace
