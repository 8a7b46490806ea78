// NPC types, factions and avatars declared by a content script: placeholders, replacement,
// reaction order, record resets, look-ups and the side-specific script view.

#include "ContentTestSupport.h"

#include "Shared/Content/NPCBody.h"
#include "Shared/Content/NPCManager.h"

#include <gtest/gtest.h>

namespace
{
// Runs NPC, faction and avatar declarations from scripts and inspects the records the NPC manager
// stores. Client tests start from two installed factions, because reactions are kept in tables
// indexed by faction and so depend on the order of declaration. Server tests start with an empty
// manager and build short scripts of their own. Both sides register the same manager with a
// different side flag, which decides whether gore or interaction functions exist for scripts. Live
// NPCs are passed to script functions by address, so a script changes the native object itself.
class NPCContentTest : public ContentTest
{
protected:
  void SetUp() override
  {
    ContentTest::SetUp();
    mNPCs = std::make_unique<NPCManager>();
    gNPCs = mNPCs.get();
    ASSERT_EQ(NPCManager::RegisterScriptInterface(mScripts.Engine(), ScriptManager::eClient), 0);
    Install("npcs.as", {"void InstallFactions()"});
  }
  void TearDown() override
  {
    // Stored NPC types hold script functions, so the manager must be gone before the base class
    // ends the engine.
    gNPCs = nullptr;
    mNPCs.reset();
    ContentTest::TearDown();
  }
  // For fixture functions that return whether their own checks held. It uses EXPECT because ASSERT
  // can't be used in a function that returns a value.
  bool Holds(const char* function)
  {
    EXPECT_EQ(Call(function), 0) << function << "\n" << LogText();
    return ReturnedBool();
  }

  std::unique_ptr<NPCManager> mNPCs;
};

// The expected values are in storage order: hunt, hunger, hate, fear. Script arguments 1, 2, 3, 4
// therefore appear here as 3, 4, 2, 1.
void ExpectReaction(const FactionReaction* reaction, FactionReaction expected)
{
  ASSERT_NE(reaction, nullptr);
  EXPECT_EQ(reaction->mHuntFactor, expected.mHuntFactor);
  EXPECT_EQ(reaction->mHungerThreshold, expected.mHungerThreshold);
  EXPECT_EQ(reaction->mHateFactor, expected.mHateFactor);
  EXPECT_EQ(reaction->mFearFactor, expected.mFearFactor);
}
} // namespace

TEST_F(NPCContentTest, AReactionToAnUnknownFactionMakesAPlaceholderThatTheDeclarationFills)
{
  // The wolves react to deer before deer are declared, so a placeholder takes index 0 and the
  // wolves are added as 1. The later declaration of deer fills slot 0 without adding a third
  // faction.
  ASSERT_EQ(mNPCs->GetFactionCount(), 2u);
  const Faction* deer = mNPCs->GetFaction(0);
  const Faction* wolves = mNPCs->GetFaction(1);
  EXPECT_EQ(deer->mName, "Deer");
  EXPECT_EQ(deer->mDefaultUserReaction, 1.0f);
  EXPECT_EQ(wolves->mName, "Wolves");
  EXPECT_EQ(wolves->mDefaultUserReaction, -0.5f);

  // Arguments (fear, hate, hunt, hunger) are stored as hunt, hunger, hate, fear.
  ExpectReaction(wolves->GetReaction(0), {3, 4, 2, 1});
  // By now the wolves exist at index 1, so the deer's table grows to two entries and the one for
  // deer themselves stays zero.
  ExpectReaction(deer->GetReaction(1), {0, 0, 0, 5});
  ExpectReaction(deer->GetReaction(0), {0, 0, 0, 0});
  // The wolves' table was grown while one faction existed and stays that short.
  EXPECT_EQ(wolves->mReactions.size(), 1u);
  // An index beyond the table gives null, so callers must be ready for a faction without a
  // reaction.
  EXPECT_EQ(wolves->GetReaction(1), nullptr);

  ASSERT_EQ(wolves->mFood.size(), 1u);
  EXPECT_EQ(wolves->mFood[0].mName, "Raw Meat");
  // Food is stored by name; its object index is still -1 here.
  EXPECT_EQ(wolves->mFood[0].mObjectIndex, -1);
  EXPECT_EQ(wolves->mFood[0].mRangeFactor, 1.5f);
  EXPECT_EQ(wolves->mFood[0].mFoodThreshold, 0.6f);
}

TEST_F(NPCContentTest, PlaceholderNamesAreLowerCasedUntilDeclared)
{
  auto* elk = new Faction();
  elk->mName = "Elk";
  // The elk aren't in the manager yet, so the placeholder for bears takes index 2. The table then
  // grows to three entries, and the hate of 1 lands in the last.
  elk->AddReaction("Bears", 0, 1, 0, 0);
  EXPECT_EQ(mNPCs->GetFactionCount(), 3u);
  EXPECT_EQ(mNPCs->GetFaction(2)->mName, "bears");
  EXPECT_EQ(mNPCs->GetFaction(2)->mDefaultUserReaction, 1.0f);
  ExpectReaction(elk->GetReaction(2), {0, 0, 1, 0});
  mNPCs->AddFaction(elk);
  EXPECT_EQ(mNPCs->GetFaction(3)->mName, "Elk");
  EXPECT_EQ(mNPCs->GetFaction(3)->mReactions.size(), 3u);
}

TEST_F(NPCContentTest, ADeclaredFactionReplacesTheStoredOneInPlace)
{
  EXPECT_TRUE(Holds("bool RedeclareWolves()"));
  // The slot must stay the same because the reaction tables of other factions refer to it by
  // index.
  ASSERT_EQ(mNPCs->GetFactionCount(), 2u);
  const Faction* wolves = mNPCs->GetFaction(1);
  EXPECT_EQ(wolves->mName, "wolves");
  EXPECT_EQ(wolves->mDefaultUserReaction, 1.0f);
  // Nothing of the old record is merged in: the reaction to deer and the raw meat are gone.
  EXPECT_TRUE(wolves->mReactions.empty());
  ASSERT_EQ(wolves->mFood.size(), 1u);
  EXPECT_EQ(wolves->mFood[0].mName, "Berries");
}

TEST_F(NPCContentTest, NPCTypesAreStoredUnderLowerCaseKeysAndTheRecordResets)
{
  EXPECT_TRUE(Holds("bool InstallNPCs()"));
  ASSERT_EQ(mNPCs->GetNPCTypeCount(), 2u);
  const NPCData* wolf = mNPCs->GetNPCType(0);
  EXPECT_EQ(wolf->mEditorName, "wolf");
  EXPECT_EQ(wolf->mName, "Grey Wolf");
  EXPECT_EQ(wolf->mHP, 80.0f);
  EXPECT_FALSE(wolf->mQuadruped);
  EXPECT_EQ(wolf->mFactionIndex, -1);
  ASSERT_NE(wolf->mGoreFunction.Get(), nullptr);
  EXPECT_STREQ(wolf->mGoreFunction.Get()->GetName(), "GoreBurst");
  // The second kept nothing of the first but what the script set again.
  const NPCData* alpha = mNPCs->GetNPCType(1);
  // Both types have the key "wolf". Unlike a faction, a second NPC type with a known key is
  // appended, and the lookup below finds the first.
  EXPECT_EQ(alpha->mEditorName, "wolf");
  EXPECT_EQ(alpha->mGoreFunction.Get(), nullptr);
  EXPECT_EQ(alpha->mHP, 100.0f);
  EXPECT_EQ(mNPCs->GetNPCType(2), nullptr);

  EXPECT_EQ(mNPCs->GetNPCTypeID("WOLF"), 0u);
  // The result is unsigned, so not found is the largest value, not a negative number.
  EXPECT_EQ(mNPCs->GetNPCTypeID("Bear"), 0xFFFFFFFFu);
  EXPECT_TRUE(LoggedBy("NPCManager::GetNPCTypeID", "Error: Could not find NPC with name: Bear"));
}

TEST_F(NPCContentTest, AvatarsKeepCopiesOfTheirWeaponAttachments)
{
  EXPECT_TRUE(Holds("bool InstallAvatars()"));
  ASSERT_EQ(mNPCs->GetAvatarCount(), 1u);
  const AvatarData* ranger = mNPCs->GetAvatar(0);
  EXPECT_EQ(ranger->mName, "Ranger");
  EXPECT_EQ(ranger->mFileName, "Avatars\\Ranger.tkel");
  ASSERT_EQ(ranger->mWeaponAttachments.size(), 2u);
  EXPECT_EQ(ranger->mWeaponAttachments[0].mName, "Rifle");
  EXPECT_EQ(ranger->mWeaponAttachments[0].mArmOffset.mZ, 3.0f);
  EXPECT_EQ(ranger->mWeaponAttachments[0].mOffset, Matrix());
  // Comparing addresses shows that the lookup returns the stored element itself and not a copy.
  EXPECT_EQ(ranger->FindWeaponAttachment("PISTOL"), &ranger->mWeaponAttachments[1]);
  EXPECT_EQ(ranger->FindWeaponAttachment("Bow"), nullptr);
  EXPECT_EQ(mNPCs->GetAvatar(1), nullptr);
}

// Scripts hold live NPCs as "NPC @" handles and read where they stand through mModelView; a
// native NPC class keeps its NPCBody first.
class LiveNPC : public NPCBody
{
public:
  // Lies behind the NPCBody part; the test checks that a script's write to the matrix leaves it
  // alone.
  int32_t mId = 7;
};

// The client's gore function runs on a live NPC's place: the handle reaches the native matrix.
TEST_F(NPCContentTest, ScriptsSeeAndMoveALiveNPCThroughItsModelView)
{
  AngelScript::asIScriptModule* module =
    BuildText("live", "float Lift(NPC @ n) { n.mModelView.mPos.mZ += 2; return n.mModelView.mPos.mX; }");
  ASSERT_NE(module, nullptr) << LogText();
  LiveNPC npc;
  npc.mModelView.mPos = Fpt3(5.0f, 6.0f, 7.0f);
  AngelScript::asIScriptContext* context = mScripts.Context();
  ASSERT_GE(context->Prepare(module->GetFunctionByName("Lift")), 0);
  // The address is passed untyped and the script reads it as an NPCBody, so that base must sit at
  // the very start of the object.
  context->SetArgAddress(0, &npc);
  ASSERT_EQ(mScripts.Execute(), 0) << LogText();
  EXPECT_EQ(context->GetReturnFloat(), 5.0f);
  // Z goes from 7 to 9 in the native object; X and Y are unchanged.
  EXPECT_EQ(npc.mModelView.mPos, Fpt3(5.0f, 6.0f, 9.0f));
  EXPECT_EQ(npc.mId, 7);
}

// The server has no gore function but an interaction function instead; the server program
// declares "User" before the NPC types.
class ServerNPCScriptTest : public ScriptTest
{
protected:
  ServerNPCScriptTest() : ScriptTest(ScriptManager::eServer) {}
  void SetUp() override
  {
    ScriptTest::SetUp();
    mNPCs = std::make_unique<NPCManager>();
    gNPCs = mNPCs.get();
    // The interaction function's signature names "User", so the type must be known before the NPC
    // interface is registered. Without reference counting it needs no further behaviours.
    ASSERT_GE(mScripts.Engine()->RegisterObjectType("User", 0, AngelScript::asOBJ_REF | AngelScript::asOBJ_NOCOUNT),
              0);
    ASSERT_EQ(NPCManager::RegisterScriptInterface(mScripts.Engine(), ScriptManager::eServer), 0);
  }
  void TearDown() override
  {
    gNPCs = nullptr;
    mNPCs.reset();
    ScriptTest::TearDown();
  }

  std::unique_ptr<NPCManager> mNPCs;
};

TEST_F(ServerNPCScriptTest, GoreScriptsAreClientOnly)
{
  // Shows that NPC and faction records do compile on the server, so that the failure below can be
  // put down to the gore call.
  EXPECT_NE(BuildText("records", "void F() { NPCData t; t.mHP = 5; Faction f; f.AddFood('x', 1, 1); }"), nullptr)
    << LogText();
  EXPECT_EQ(BuildText("gore", "void G(Fpt3 p) {}\nvoid F() { NPCData t; t.SetGoreScript(@G); }"), nullptr);
}

TEST_F(ServerNPCScriptTest, AnInteractionScriptIsKeptWithTheTypeAndRunsOnTheNPC)
{
  AngelScript::asIScriptModule* module = BuildText("talk", R"(
float gHeard = 0;
void Talk(User @ user, NPC @ npc) { gHeard = npc.mModelView.mPos.mY; }
void Install() { NPCData t; t.mEditorName = "Trader"; t.mInteract = true; t.SetInteractScript(@Talk); gNPCs.AddNPC(t); }
)");
  ASSERT_NE(module, nullptr) << LogText();
  AngelScript::asIScriptContext* context = mScripts.Context();
  ASSERT_GE(context->Prepare(module->GetFunctionByName("Install")), 0);
  ASSERT_EQ(mScripts.Execute(), 0) << LogText();
  ASSERT_EQ(mNPCs->GetNPCTypeCount(), 1u);
  AngelScript::asIScriptFunction* talk = mNPCs->GetNPCType(0)->mInteractFunction.Get();
  ASSERT_NE(talk, nullptr);
  EXPECT_STREQ(talk->GetName(), "Talk");

  LiveNPC npc;
  npc.mModelView.mPos = Fpt3(1.0f, 42.0f, 3.0f);
  ASSERT_GE(context->Prepare(talk), 0);
  // Talk never reads its user, so a null handle will do.
  context->SetArgAddress(0, nullptr);
  context->SetArgAddress(1, &npc);
  ASSERT_EQ(mScripts.Execute(), 0) << LogText();
  // The script variable is read through its address; 42 is the Y the script took from the native
  // NPC.
  EXPECT_EQ(*static_cast<float*>(module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName("gHeard"))), 42.0f);
}

TEST_F(NPCContentTest, InteractionScriptsAreServerOnly)
{
  EXPECT_EQ(BuildText("talk", "void F() { NPCData t; t.SetInteractScript(null); }"), nullptr);
}
