// Sound objects: voices that follow a world object, and what other owners do.

#include "SoundTestSupport.h"

#include "Client/Objects/ObjectManager.h"
#include "Client/Sound/SoundObject.h"
#include "Shared/Content/NPCBody.h"
#include "Shared/World/ObjectRefScript.h"

#include <gtest/gtest.h>

namespace
{
// Plays a spatial sound through SoundObjects whose owner reference is set to a world object, to
// something else or to nothing. A play that starts a voice puts the sound object on the manager's
// tracked list, and Update visits it there until it is stopped or destroyed.
class SoundObjectTest : public SoundTest
{
protected:
  void SetUp() override
  {
    SoundTest::SetUp();
    Add("Hum", Tone("hum.wav"), false);
  }

  // A world object where it is, outside any manager's lists.
  Object& Owner(Fpt3 position)
  {
    // Held by pointer, so the reference returned here stays valid when more objects are added.
    mObjects.push_back(std::make_unique<Object>(mManager, 0));
    mObjects.back()->mModelView.mPos = position;
    return *mObjects.back();
  }

  // The script's handle to the definition, which a play gives up.
  SoundFile* Hum()
  {
    // GetSound hands out the pointer without a reference for the caller. Each play releases one,
    // so without this AddRef the manager's own would be used up.
    SoundFile* sound = mSound->GetSound("hum");
    sound->AddRef();
    return sound;
  }

  // Declared before the objects that are built on it, so it is destroyed after them.
  ObjectManager mManager;
  std::vector<std::unique_ptr<Object>> mObjects;
};

TEST_F(SoundObjectTest, VoiceStartsAtAnObjectOwnerAndIsTrackedUntilStopped)
{
  Object& owner = Owner(Fpt3(5, 0, 0));
  SoundObject sound;
  sound.mOwner.Set(ObjectRef::eObject, &owner);
  EXPECT_EQ(sound.PlaySoundLoop(Hum(), false), 0);
  EXPECT_TRUE(sound.mChannel.mValidChannel);
  EXPECT_EQ(mSound->TrackedSoundObjects(), (std::vector<SoundObject*>{&sound}));
  // Playing again on an object that is already tracked must not list it twice, or one Stop would
  // leave an entry behind.
  EXPECT_EQ(sound.PlaySound(Hum(), true), 0);
  EXPECT_EQ(mSound->TrackedSoundObjects().size(), 1u); // listed once

  owner.mModelView.mPos = Fpt3(6, 0, 0);
  EXPECT_EQ(mSound->Update(0.016f, Matrix()), 0);
  EXPECT_TRUE(sound.mChannel.mValidChannel);
  // Takes the object off the list at once, without waiting for an update.
  sound.Stop();
  EXPECT_FALSE(sound.mChannel.mValidChannel);
  EXPECT_TRUE(mSound->TrackedSoundObjects().empty());
}

// A kind of owner that is not a world object, with the name its test gets.
struct OwnerCase
{
  const char* mName;
  ObjectRef::Kind mKind;
};

class SoundObjectOwnerTest : public SoundObjectTest, public testing::WithParamInterface<OwnerCase>
{
};

TEST_P(SoundObjectOwnerTest, OwnerThatIsNoWorldObjectPlaysNothing)
{
  // Declared before the sound object, so it outlives the reference to it.
  NPCBody npc;
  SoundObject sound;
  // The case without an owner matches neither branch and leaves the reference as it was
  // constructed.
  if (GetParam().mKind == ObjectRef::eNPC)
    sound.mOwner.Set(ObjectRef::eNPC, &npc);
  else if (GetParam().mKind == ObjectRef::eLocalPlayer)
    sound.mOwner.SetLocalPlayer();
  SoundFile* hum = Hum();
  // Counted after Hum has added its reference. The play must give that one up even though no voice
  // starts; otherwise the definition would never be freed.
  int32_t before = hum->RefCount();
  // An owner without a place in the world is not an error, so the result is still 0.
  EXPECT_EQ(sound.PlaySound(hum, false), 0);
  EXPECT_EQ(hum->RefCount(), before - 1);
  EXPECT_FALSE(sound.mChannel.mValidChannel);
  EXPECT_TRUE(mSound->TrackedSoundObjects().empty());
  EXPECT_EQ(mSound->System().ActiveVoices(), 0);
}

INSTANTIATE_TEST_SUITE_P(Owners, SoundObjectOwnerTest,
                         testing::Values(OwnerCase{"None", ObjectRef::eNone}, OwnerCase{"NPC", ObjectRef::eNPC},
                                         OwnerCase{"LocalPlayer", ObjectRef::eLocalPlayer}),
                         [](const testing::TestParamInfo<OwnerCase>& info) { return info.param.mName; });

TEST_F(SoundObjectTest, OwnerThatDiesLeavesTheVoiceWhereItWasAndDestroyingStopsIt)
{
  // Held by pointer, so the test can choose when it is destroyed.
  auto sound = std::make_unique<SoundObject>();
  sound->mOwner.Set(ObjectRef::eObject, &Owner(Fpt3(1, 2, 3)));
  sound->PlaySoundLoop(Hum(), false);
  // Destroys the owner while the voice plays. The reference falls back to no owner by itself, and
  // the next update must cope with a tracked object that has nothing to follow.
  mObjects.clear();
  EXPECT_EQ(sound->mOwner.GetKind(), ObjectRef::eNone);
  EXPECT_EQ(mSound->Update(0.016f, Matrix()), 0);
  EXPECT_TRUE(sound->mChannel.mValidChannel);
  EXPECT_EQ(mSound->System().ActiveVoices(), 1);
  // Destroying the sound object both stops its voice and takes it off the list, which would
  // otherwise keep a dangling pointer.
  sound.reset();
  EXPECT_TRUE(mSound->TrackedSoundObjects().empty());
  EXPECT_EQ(mSound->System().ActiveVoices(), 0);
}

TEST_F(SoundObjectTest, ScriptsCreateSoundObjectsWithTheirMembers)
{
  AngelScript::asIScriptEngine* engine = mScripts.Engine();
  ASSERT_EQ(RegisterObjectRefTypes(engine), 0);
  ASSERT_EQ(SoundManager::RegisterScriptInterface(engine), 0);
  // No owner is set, so both plays return 0 without a voice and the sum is 0. A channel still
  // valid after Stop would give -1, which the unsigned return value shows as a nonzero number.
  auto* module = BuildText("sounds", R"(
    int Play()
    {
      SoundObject s;
      s.mOffset.mZ = 2;
      s.SetLoopCount(3);
      int result = s.PlaySound(gSound.GetSound("hum")) + s.PlaySoundLoop(gSound.GetSound("hum"), true);
      s.Stop();
      return s.mChannel.mValidChannel ? -1 : result;
    })");
  ASSERT_NE(module, nullptr) << LogText();
  mScripts.Context()->Prepare(module->GetFunctionByDecl("int Play()"));
  ASSERT_EQ(mScripts.Execute(), 0) << LogText();
  EXPECT_EQ(mScripts.Context()->GetReturnDWord(), 0u);
}
} // namespace
