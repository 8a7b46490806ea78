// World objects as client scripts meet them: types added and found, the class a type picks, the
// script class bound to a type, calc functions, references to erased objects and categories.

#include "ClientObjectWorld.h"

#include "Shared/World/ObjectRef.h"
#include "Shared/World/ObjectRefArray.h"

namespace
{
// Runs small AngelScript sources against the client's object world and checks the outcome from
// C++, through return values, log lines and the scripts' own globals. For script classes,
// AddScriptedType builds the module "mod" and registers a type bound to one of its classes.
// Placing or announcing an object of that type then creates the script instance and calls its
// Initilize with a reference to the object. Type and module must therefore exist before the first
// object does, and Global can read the module's variables afterwards.
class ObjectScriptTest : public ClientObjectTest
{
protected:
  // Adds an object of the type as the server would (id given), through message 11/0.
  Object* Announce(const std::string& type, int32_t id, Fpt3 position = Fpt3(1, 2, 3))
  {
    ObjectMessages::CreateRecord record;
    record.mType = static_cast<int32_t>(Type(type));
    record.mID = id;
    record.mRotation = Quaternion(1, 0, 0, 0);
    record.mPosition = position;
    PacketData records;
    ObjectMessages::WriteCreateRecord(records, record, nullptr);
    PacketData message = ObjectMessages::ObjectsMessage(ObjectMessages::eObjectsAdded, 1, records, 6);
    // Reading starts behind the message's first byte.
    message.mPosition = 1;
    mObjects->ReceiveObjectPacket(message);
    // Looking the object up by its id gives null if the message did not add it, which callers
    // assert on.
    return mObjects->FindObject(id);
  }

  // A type "scripted" bound to class `className` of the module "mod" built from the source.
  void AddScriptedType(const std::string& source, const std::string& className)
  {
    // The module is built first because the type is bound to its class by name further down. A
    // failed ASSERT leaves only this helper, not the calling test.
    ASSERT_NE(BuildText("mod", source), nullptr) << LogText();
    auto* type = new ObjectData();
    type->mEditorName = "scripted";
    type->mName = "Scripted";
    type->mModelName = "Models\\box.tkel";
    type->SetObjectClass("mod", className);
    // Catches a class name the module does not have; without this the type would make objects with
    // no script instance.
    ASSERT_TRUE(type->HasScriptClass());
    // The type is handed over here and not deleted by the test.
    mObjects->AddObjectData(type);
  }

  template <class T>
  T* Global(const std::string& declaration)
  {
    AngelScript::asIScriptModule* module = mScripts.Engine()->GetModule("mod");
    // The declaration must match type and name, as in "int gMade"; otherwise the index is negative
    // and the result null.
    int index = module->GetGlobalVarIndexByDecl(declaration.c_str());
    // The address is that of the variable itself. For a handle such as "Object@ gSeen" T is
    // therefore Object*, while for an object held by value T is the class.
    return index < 0 ? nullptr : static_cast<T*>(module->GetAddressOfGlobalVar(index));
  }
};

TEST_F(ObjectScriptTest, AddedTypeIsACopyWithLowerCaseKeysAndTheScriptRecordStartsAgain)
{
  // The same local record is added twice. The first add must reset it to its defaults, so the
  // second type gets 10 HP and not the 55 set for the first.
  ASSERT_EQ(Run(R"(
    bool Main()
    {
      ObjectData d;
      d.mName = "Big Rock";
      d.mEditorName = "Big Rock";
      d.mSpawnCategory = "Cave Floor";
      d.mHP = 55;
      gObjects.AddObjectData(d);
      bool reset = d.mEditorName == "" && d.mHP == 10 && d.mMaxScale == 1.5f && d.mCanBeStored;
      d.mEditorName = "pebble";
      gObjects.AddObjectData(d);
      return reset;
    })",
                "bool Main()"),
            0)
      << LogText();
  // A script bool comes back as a byte.
  EXPECT_TRUE(mScripts.Context()->GetReturnByte());
  uint32_t rock = Type("BIG rock");
  // An unknown name gives the largest uint32_t, so this check guards the lookup by index below.
  ASSERT_LT(rock, mObjects->GetTypeCount());
  const ObjectData* type = mObjects->GetObjectData(rock);
  EXPECT_EQ(type->mEditorName, "big rock");
  EXPECT_EQ(type->mSpawnCategory, "cave floor");
  // Only the lookup keys are lowered; the shown name keeps its capitals.
  EXPECT_EQ(type->mName, "Big Rock");
  EXPECT_EQ(type->mHP, 55.0f);
  EXPECT_EQ(type->mTypeIndex, static_cast<int32_t>(rock));
  EXPECT_EQ(mObjects->GetObjectData(Type("PEBBLE"))->mHP, 10.0f);

  EXPECT_EQ(Type("granite"), 4294967295u);
  EXPECT_TRUE(Logged("Error: Could not find object type: granite"));
}

// A type of the test world, and whether its objects are expected to be ContainerObjects.
struct ClassCase
{
  const char* mType;
  bool mContainer;
};

class ObjectClassScriptTest : public ObjectScriptTest, public testing::WithParamInterface<ClassCase>
{
};

TEST_P(ObjectClassScriptTest, TheTypesClassPicksTheObjectsClassAndOpCastFollowsIt)
{
  const ClassCase& c = GetParam();
  // The script casts before placing the object, so the class is already settled by CreateObject.
  AngelScript::asIScriptModule* module = BuildText("test", R"(
    bool Main(const string &in name)
    {
      Object@ o = gObjects.CreateObject(gObjects.GetObjectTypeID(name));
      ContainerObject@ c = cast<ContainerObject>(o);
      gObjects.NewObject(o);
      return c !is null;
    })");
  ASSERT_NE(module, nullptr) << LogText();
  std::string name = c.mType;
  mScripts.Context()->Prepare(module->GetFunctionByDecl("bool Main(const string &in)"));
  mScripts.Context()->SetArgObject(0, &name);
  ASSERT_EQ(mScripts.Execute(), 0) << LogText();
  // The script's cast and the C++ dynamic_cast below must both agree with the table.
  EXPECT_EQ(mScripts.Context()->GetReturnByte() != 0, c.mContainer);
  ASSERT_EQ(mObjects->GetObjectCount(), 1u);
  EXPECT_EQ(dynamic_cast<ContainerObject*>(mObjects->Objects()[0].get()) != nullptr, c.mContainer);
}

// The type's name becomes part of the test's name, so entries must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Classes, ObjectClassScriptTest,
                         testing::Values(ClassCase{"plain", false}, ClassCase{"furnace", false},
                                         ClassCase{"chest", true}, ClassCase{"tree", false},
                                         ClassCase{"generator", false}, ClassCase{"battery", false}),
                         [](const testing::TestParamInfo<ClassCase>& info) { return info.param.mType; });

TEST_F(ObjectScriptTest, BoundClassIsMadeForEachObjectAndItsInitilizeReceivesTheObject)
{
  // The constructor counts the instances and Initilize records the object it is given. The method
  // is spelled "Initilize", and scripts have to use that spelling.
  AddScriptedType(R"(
    Object@ gSeen;
    int gMade = 0;
    class Lamp
    {
      Lamp() { gMade++; }
      void Initilize(ObjectRef@ self) { @gSeen = self.GetObject(); }
    })",
                  "Lamp");
  Object* object = Place("scripted", Fpt3(4, 4, 4));
  ASSERT_NE(object, nullptr);
  EXPECT_NE(object->mScriptObject, nullptr);
  EXPECT_EQ(*Global<int>("int gMade"), 1);
  EXPECT_EQ(*Global<Object*>("Object@ gSeen"), object);
}

TEST_F(ObjectScriptTest, CalcFunctionRunsEachFrameAndLeavesTheListOnePassAfterDisable)
{
  // The function disables itself from inside its second call, while the manager is still running
  // its list.
  AddScriptedType(R"(
    int gCalls = 0;
    class Spinner
    {
      Object@ mMe;
      void Initilize(ObjectRef@ self)
      {
        @mMe = self.GetObject();
        mMe.EnableCalc(CalcFunction(this.Calc));
      }
      void Calc(float dt)
      {
        gCalls++;
        mMe.mModelView.mPos.mX += 1;
        if (gCalls == 2)
          mMe.DisableCalc();
      }
    })",
                  "Spinner");
  Object* object = Place("scripted", Fpt3(0, 0, 0));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(mObjects->ScriptCalcList().size(), 1u);
  std::vector<size_t> listed;
  for (int frame = 0; frame < 4; ++frame)
  {
    mObjects->Calc(0.01f);
    listed.push_back(mObjects->ScriptCalcList().size());
  }
  EXPECT_EQ(*Global<int>("int gCalls"), 2);
  // Frame 1 calls it, frame 2 calls it and it disables itself but stays listed, frame 3 drops it
  // without a call, and frame 4 finds nothing.
  EXPECT_EQ(listed, (std::vector<size_t>{1, 1, 0, 0}));
  EXPECT_FALSE(object->mListedForScriptCalc);
  // Two calls at +1 each; a third call after DisableCalc would give 3.
  EXPECT_EQ(object->Position().mX, 2.0f);
}

TEST_F(ObjectScriptTest, CalcFunctionThatNeverReturnsIsStoppedAndLogged)
{
  // The loop has no exit of its own, so if the engine did not stop it this test would hang instead
  // of failing.
  AddScriptedType(R"(
    class Stuck
    {
      void Initilize(ObjectRef@ self) { self.GetObject().EnableCalc(CalcFunction(this.Calc)); }
      void Calc(float dt) { while (true) {} }
    })",
                  "Stuck");
  ASSERT_NE(Place("scripted", Fpt3(0, 0, 0)), nullptr);
  mObjects->Calc(0.01f);
  EXPECT_NE(LogText().find("Error: "), std::string::npos) << LogText();
  // The shared context must be usable again after the stop, so a fresh module is built and run on
  // it.
  mScripts.Context()->Prepare(BuildText("after", "int Main() { return 7; }")->GetFunctionByDecl("int Main()"));
  ASSERT_EQ(mScripts.Execute(), 0) << LogText();
  EXPECT_EQ(mScripts.Context()->GetReturnDWord(), 7u);
}

TEST_F(ObjectScriptTest, ReferencesToAnErasedObjectReadEmptyAndValidateDropsThem)
{
  // Each new object adds itself to gAll, and the first one is also kept in gFirst.
  AddScriptedType(R"(
    ObjectRef gFirst;
    ObjectRefArray gAll;
    class Marker
    {
      void Initilize(ObjectRef@ self)
      {
        if (gAll.GetCount() == 0)
          gFirst = self;
        gAll.AddObject(self.GetObject());
      }
    }
    uint Survivors() { return gAll.Validate(); }
    bool FirstGone() { return gFirst.GetObject() is null; })",
                  "Marker");
  // The objects are announced with ids because EraseObject below finds them by id. Object 11 comes
  // first and so becomes gFirst.
  for (int32_t id : {11, 12, 13, 14})
    ASSERT_NE(Announce("scripted", id), nullptr);
  mObjects->EraseObject(11);
  mObjects->EraseObject(13);
  // The reference held by the script turns empty by itself, without a call to Validate.
  EXPECT_EQ(Global<ObjectRef>("ObjectRef gFirst")->GetKind(), ObjectRef::eNone);

  AngelScript::asIScriptModule* module = mScripts.Engine()->GetModule("mod");
  mScripts.Context()->Prepare(module->GetFunctionByDecl("bool FirstGone()"));
  ASSERT_EQ(mScripts.Execute(), 0);
  EXPECT_TRUE(mScripts.Context()->GetReturnByte());
  mScripts.Context()->Prepare(module->GetFunctionByDecl("uint Survivors()"));
  ASSERT_EQ(mScripts.Execute(), 0);
  // Validate returns how many entries are left: four were added and 11 and 13 erased, which leaves
  // 2.
  EXPECT_EQ(mScripts.Context()->GetReturnDWord(), 2u);
  ObjectRefArray* all = Global<ObjectRefArray>("ObjectRefArray gAll");
  std::vector<int32_t> left;
  for (uint32_t i = 0; i < all->GetCount(); ++i)
    left.push_back(all->GetTarget<Object>(i, ObjectRef::eObject)->mID);
  // Sorted because the test does not depend on the order Validate leaves behind.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<int32_t>{12, 14}));
}

TEST_F(ObjectScriptTest, CategoriesAreFoundInAnyCaseFirstAddedFirst)
{
  ASSERT_EQ(Run(R"(void Main() { gCategories.AddCategory("Tools"); gCategories.AddCategory("TOOLS"); })"), 0)
      << LogText();
  const Categories::Category* found = mCategories.FindCategory("tOoLs");
  ASSERT_NE(found, nullptr);
  // Both spellings are stored as separate entries, but a lookup stops at the one added first,
  // which has id 0.
  EXPECT_EQ(found->mID, 0);
  EXPECT_EQ(mCategories.Entries().size(), 2u);
}

TEST_F(ObjectScriptTest, BadIndicesAndHandlesFromScriptsAreRefusedWithALogLine)
{
  // Each bad call must be survivable: the script still runs to its end (result 0), and refusals
  // show only as null results and log lines.
  ASSERT_EQ(Run(R"(
    bool Main()
    {
      bool refused = gObjects.CreateObject(99) is null && gObjects.GetObjectData(99) is null;
      gObjects.NewObject(null);
      Object@ o = gObjects.CreateObject(0);
      gObjects.NewObject(o);
      gObjects.NewObject(o);
      o.EnableCalc(null);
      return refused;
    })",
                "bool Main()"),
            0)
      << LogText();
  EXPECT_TRUE(mScripts.Context()->GetReturnByte());
  // The second NewObject of the same object must not add it again, neither to the manager nor to
  // the tree.
  EXPECT_EQ(mObjects->GetObjectCount(), 1u);
  EXPECT_EQ(mObjects->Root().mObjects.size(), 1u);
  EXPECT_TRUE(mObjects->ScriptCalcList().empty());
  for (const char* text : {"No object type 99", "NewObject of a null object",
                           "NewObject of an object that is not a new one from CreateObject",
                           "EnableCalc of a plain needs a method of its script class"})
    EXPECT_NE(LogText().find(text), std::string::npos) << text;
}

TEST_F(ObjectScriptTest, ObjectCreatedButNeverPlacedIsDeletedAtTheNextFrame)
{
  // The script drops its handle at once, so nothing but the manager knows the object when the
  // frame starts.
  ASSERT_EQ(Run("void Main() { gObjects.CreateObject(0); }"), 0) << LogText();
  mObjects->Calc(0.01f);
  EXPECT_EQ(mObjects->GetObjectCount(), 0u);
  EXPECT_TRUE(Logged("Warning: A plain was created but never placed with NewObject; it is deleted"));
}

TEST_F(ObjectScriptTest, MeshAnimationIndexMustNameAPart)
{
  Object* rock = Place("rock", Fpt3(0, 0, 0));
  ASSERT_NE(rock, nullptr);
  Matrix lifted;
  lifted.mPos = Fpt3(0, 0, 5);
  // The rock has two parts, so 2 is the first index out of range. The refused call must leave the
  // matrices at two.
  rock->SetMeshAnimation(2, lifted);
  EXPECT_TRUE(Logged("Error: Invalid mesh index used in SetMeshAnimation script call"));
  EXPECT_EQ(rock->mPartMatrices.size(), 2u);
  rock->SetMeshAnimation(1, lifted);
  EXPECT_EQ(rock->mPartMatrices[1].mPos, Fpt3(0, 0, 5));
  // The valid call moves part 1 alone.
  EXPECT_EQ(rock->mPartMatrices[0].mPos, Fpt3(0, 0, 0));
}
} // namespace
