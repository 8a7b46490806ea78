// References to world things: emptied when their target dies, never listed twice, and the script
// array that holds them.

#include "Shared/World/Categories.h"
#include "Shared/World/ObjectRefArray.h"
#include "Shared/World/ObjectRefScript.h"

#include "Shared/Script/ScriptTestSupport.h"

#include <memory>

#include <gtest/gtest.h>

namespace
{
// Adds nothing to the holder, so these tests see only the bookkeeping between a reference and its
// target.
struct Target : ObjectRefHolder
{
};

// A reference held apart from any array, released at the end of the test.
struct Held
{
  // Must carry a count of its own, such as the one GetObjectRef adds, because the destructor gives
  // one back.
  ObjectRef* mRef;
  ~Held() { mRef->Release(); }
};

// The target is held by a unique_ptr so that it can die while the reference is still alive. Asking
// with a kind other than the stored one gives null, so a target is not cast to the wrong class.
TEST(ObjectRefTest, TargetThatDiesEmptiesItsReferences)
{
  auto target = std::make_unique<Target>();
  ObjectRef reference;
  reference.Set(ObjectRef::eObject, target.get());
  EXPECT_EQ(reference.Get<Target>(ObjectRef::eObject), target.get());
  EXPECT_EQ(reference.Get<Target>(ObjectRef::eNPC), nullptr);
  target.reset();
  EXPECT_EQ(reference.GetKind(), ObjectRef::eNone);
  EXPECT_EQ(reference.Get<Target>(ObjectRef::eObject), nullptr);
} // destroying the emptied reference touches nothing of the dead target

TEST(ObjectRefTest, EachReferenceIsListedOnceWithItsCurrentTarget)
{
  Target first, second;
  ObjectRef a, b;
  a.Set(ObjectRef::eObject, &first);
  b.Set(ObjectRef::eObject, &first);
  // Pointing a at another target first takes it off the old list: the count of first goes from 2
  // to 1, leaving only b.
  a.Set(ObjectRef::ePlayer, &second);
  EXPECT_EQ(first.ReferenceCount(), 1u);
  EXPECT_EQ(second.ReferenceCount(), 1u);
  b.Clear();
  EXPECT_EQ(first.ReferenceCount(), 0u);
  {
    // A copy is listed at the target in its own right, so the count rises to 2 and falls back when
    // the copy goes out of scope.
    ObjectRef copy(a);
    EXPECT_EQ(copy.Get<Target>(ObjectRef::ePlayer), &second);
    EXPECT_EQ(second.ReferenceCount(), 2u);
  }
  EXPECT_EQ(second.ReferenceCount(), 1u);
}

TEST(ObjectRefTest, AssigningEmptiesFirstSoSelfAssignmentClears)
{
  Target target;
  ObjectRef linked, empty;
  linked.Set(ObjectRef::eNPC, &target);
  linked = empty;
  EXPECT_EQ(linked.GetKind(), ObjectRef::eNone);
  EXPECT_EQ(target.ReferenceCount(), 0u);
  linked.Set(ObjectRef::eNPC, &target);
  // The left side is emptied before the right side is read. Here both are the same object, so
  // there is nothing left to copy, and the target no longer lists it.
  linked = linked;
  EXPECT_EQ(linked.GetKind(), ObjectRef::eNone);
  EXPECT_EQ(target.ReferenceCount(), 0u);
  // A null target leaves the kind at eNone, even though eObject was passed.
  linked.Set(ObjectRef::eObject, nullptr);
  EXPECT_EQ(linked.GetKind(), ObjectRef::eNone);
  // The local player is a kind without a target pointer, so code that tests only GetTarget can't
  // tell it from an empty reference.
  linked.SetLocalPlayer();
  EXPECT_EQ(linked.GetKind(), ObjectRef::eLocalPlayer);
  EXPECT_EQ(linked.GetTarget(), nullptr);
}

// A dying target empties its reference, but the element stays in the array until Validate removes
// it. Four elements with two dead targets leave 2, which is the value returned.
TEST(ObjectRefTest, ValidateDropsDeadElementsAndReleasesThem)
{
  auto a = std::make_unique<Target>(), dead1 = std::make_unique<Target>(), b = std::make_unique<Target>(),
       dead2 = std::make_unique<Target>();
  auto* array = new ObjectRefArray();
  for (Target* target : {a.get(), dead1.get(), b.get(), dead2.get()})
    array->Add(ObjectRef::eObject, target);
  // Adding a null target appends nothing, so the count below is 4 and not 5.
  array->Add(ObjectRef::eObject, nullptr);
  ASSERT_EQ(array->GetCount(), 4u);
  Held kept{array->GetObjectRef(1)}; // a script still holds the second element
  EXPECT_EQ(array->GetObjectRef(4), nullptr);
  dead1.reset();
  dead2.reset();
  EXPECT_EQ(array->Validate(), 2u);
  // Compared as a set, so the test does not depend on where the survivors end up after the
  // removal.
  std::set<Target*> left{array->GetTarget<Target>(0, ObjectRef::eObject), array->GetTarget<Target>(1, ObjectRef::eObject)};
  EXPECT_EQ(left, (std::set<Target*>{a.get(), b.get()}));
  EXPECT_EQ(array->GetTarget<Target>(0, ObjectRef::eNPC), nullptr);
  EXPECT_EQ(kept.mRef->RefCount(), 1); // the array let go of it; the script's count keeps it
  // Gives up the test's own count. The array goes away with its references, which is why the
  // target a ends with none listed.
  array->Release();
  EXPECT_EQ(a->ReferenceCount(), 0u);
}

// A name that differs only in case is still added and gets the next ID, 1, yet a lookup by name
// stops at ID 0. The stored spelling is kept, as Food shows.
TEST(CategoriesTest, LookupIgnoresCaseAndFindsTheFirstOfEqualNames)
{
  Categories categories;
  EXPECT_EQ(categories.AddCategory("Tools"), 0);
  EXPECT_EQ(categories.AddCategory("tools"), 1);
  EXPECT_EQ(categories.AddCategory("Food"), 2);
  ASSERT_NE(categories.FindCategory("TOOLS"), nullptr);
  EXPECT_EQ(categories.FindCategory("TOOLS")->mID, 0);
  EXPECT_EQ(categories.FindCategory("fOOD")->mName, "Food");
  EXPECT_EQ(categories.FindCategory("Weapons"), nullptr);
}

// Script-side: what content scripts do with references.
struct ScriptObject : ObjectRefHolder
{
};
// The three script targets are separate C++ classes because the member registration takes one type
// for each kind.
struct ScriptNPC : ObjectRefHolder
{
};
struct ScriptPlayer : ObjectRefHolder
{
};

// The registration order matters: the reference types and the three target types must exist before
// the members whose declarations name them. The targets are registered without reference counting,
// so scripts can be handed plain fixture members by address.
class ObjectRefScriptTest : public ScriptTest
{
protected:
  void SetUp() override
  {
    ScriptTest::SetUp();
    AngelScript::asIScriptEngine* engine = mScripts.Engine();
    ASSERT_EQ(RegisterObjectRefTypes(engine), 0);
    for (const char* type : {"Object", "NPC", "Player"})
      ASSERT_GE(engine->RegisterObjectType(type, 0, AngelScript::asOBJ_REF | AngelScript::asOBJ_NOCOUNT), 0);
    // The extra parentheses keep the commas of the template arguments from splitting the macro's
    // arguments.
    ASSERT_EQ((RegisterObjectRefMembers<ScriptObject, ScriptNPC, ScriptPlayer>(engine)), 0);
    ASSERT_EQ(Categories::RegisterScriptInterface(engine), 0);
  }
  // Runs "bool Test(Object@, NPC@, Player@)" of the source.
  bool Run(const std::string& source)
  {
    AngelScript::asIScriptModule* module = BuildText("refs", source);
    // ASSERT macros return without a value and can't be used in a function returning bool, so the
    // failure is recorded here and the null module is handled by hand.
    EXPECT_NE(module, nullptr) << LogText();
    if (module == nullptr)
      return false;
    AngelScript::asIScriptContext* context = mScripts.Context();
    context->Prepare(module->GetFunctionByDecl("bool Test(Object@, NPC@, Player@)"));
    // Arguments are set after Prepare and before Execute, with indices in the order of the
    // script's parameters.
    context->SetArgAddress(0, &mObject);
    context->SetArgAddress(1, &mNPC);
    context->SetArgAddress(2, &mPlayer);
    EXPECT_EQ(mScripts.Execute(), 0) << LogText();
    return context->GetReturnByte() != 0;
  }

  ScriptObject mObject;
  ScriptNPC mNPC;
  ScriptPlayer mPlayer;
};

// The script returns false at the first wrong answer. It checks that s keeps the object after r
// moves on to the NPC, that adding null leaves the list at 2, and that asking for the object of an
// NPC element gives null.
TEST_F(ObjectRefScriptTest, ScriptsSetGetCopyAndListReferences)
{
  EXPECT_TRUE(Run(R"(
    bool Test(Object@ o, NPC@ n, Player@ p)
    {
      ObjectRef r;
      r.SetObject(o);
      if (r.GetObject() !is o || r.GetNPC() !is null || r.GetPlayer() !is null) return false;
      ObjectRef s;
      s = r;
      r.SetNPC(n);
      if (s.GetObject() !is o || r.GetNPC() !is n) return false;
      r.SetPlayer(p);
      ObjectRefArray list;
      list.AddObject(o);
      list.AddNPC(n);
      list.AddObject(null);
      ObjectRef@ second = list.GetObjectRef(1);
      return list.GetCount() == 2 && list.GetObject(0) is o && list.GetObject(1) is null &&
             second.GetNPC() is n && list.GetObjectRef(2) is null && r.GetPlayer() is p && list.Validate() == 2;
    })"));
  // Every script reference is gone with the run: nothing stays listed.
  EXPECT_EQ(mObject.ReferenceCount(), 0u);
  EXPECT_EQ(mNPC.ReferenceCount(), 0u);
  EXPECT_EQ(mPlayer.ReferenceCount(), 0u);
}
} // namespace
