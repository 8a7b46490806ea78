#pragma once
// The NPC tests' world: the objects' flat test world (solid below z = 0 on a 256-unit map), the
// NPC content of a small mod (factions "player", "wolves" and "deer"; a "wolf" whose model has
// the animations Idle, Run, attack1, attack2 and Die1, a "deer" on a model without animations)
// and the server's live NPCs, with the game's generator seeded.

#include "Server/NPCs/ServerNPCManager.h"
#include "Server/Objects/ObjectTestWorld.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/Random.h"

#include <memory>
#include <string>

class TestNPCWorld : public TestObjectWorld
{
public:
  static constexpr float kAttackOneSeconds = 0.4f;
  static constexpr float kAttackTwoSeconds = 0.6f;

  void StartNPCWorld()
  {
    StartWorld();
    Random::Seed(7);
    GameRules::Instance() = GameRules();
    WriteAnimatedModel("wolf.tkel");
    mNPCContent = std::make_unique<NPCManager>();
    gNPCs = mNPCContent.get();
    AddFaction("player");
    AddFaction("wolves");
    AddFaction("deer");
    // Wolves hunt deer when half hungry and hate players; deer fear wolves.
    Faction(1).AddReaction("deer", 0.0f, 0.0f, 1.0f, 0.5f);
    Faction(1).AddReaction("player", 0.0f, 1.0f, 0.0f, 0.0f);
    Faction(2).AddReaction("wolves", 1.0f, 0.0f, 0.0f, 0.0f);
    AddType("wolf", "Wolf", "wolves", Model("wolf.tkel"));
    AddType("deer", "Deer", "deer", Model("box.tkel"));
    mNPCs = std::make_unique<ServerNPCManager>();
    gServerNPCs = mNPCs.get();
    mNPCs->PostModInit();
  }

  void StopNPCWorld()
  {
    gServerNPCs = nullptr;
    mNPCs.reset();
    gNPCs = nullptr;
    mNPCContent.reset();
    StopWorld();
  }

  void AddFaction(const std::string& name)
  {
    auto* faction = new ::Faction();
    faction->mName = name;
    mNPCContent->AddFaction(faction);
  }
  ::Faction& Faction(uint32_t index) { return *mNPCContent->GetFaction(index); }

  // A type of fixed size and ranges: scale 1, eat range 300, hate 100, fear 50.
  void AddType(const std::string& editorName, const std::string& name, const std::string& faction,
               const std::string& model)
  {
    auto* type = new NPCData();
    type->mEditorName = editorName;
    type->mName = name;
    type->mFactionName = faction;
    type->mModelName = model;
    type->mMinScale = type->mMedScale = type->mMaxScale = 1.0f;
    type->mEatRangeMin = type->mEatRangeMax = 300.0f;
    type->mHateRangeMin = type->mHateRangeMax = 100.0f;
    type->mFearRangeMin = type->mFearRangeMax = 50.0f;
    mNPCContent->AddNPC(type);
  }
  NPCData& Type(const std::string& name) { return *mNPCContent->GetNPCType(mNPCContent->GetNPCTypeID(name)); }

  // A live NPC of the type at the position, facing the heading.
  NPC* Spawn(const std::string& type, Fpt3 position, float heading = 0.0f)
  {
    NPC* npc = mNPCs->CreateNPC(mNPCContent->GetNPCTypeID(type));
    if (npc == nullptr)
      return nullptr;
    npc->mModelView.mPos = position;
    npc->mHeading = heading;
    mNPCs->FinalizeNPC(npc);
    return npc;
  }

  // One bone, and per animation two keys at 0 and its length.
  void WriteAnimatedModel(const std::string& file)
  {
    ModelFileContent content = SquareContent();
    content.mBones.emplace_back().mName = "Root";
    content.mWeights = {{{0, 1.0f}}, {{0, 1.0f}}, {{0, 1.0f}}, {{0, 1.0f}}};
    const std::pair<const char*, float> animations[] = {
        {"Idle", 1.0f}, {"Run", 0.5f}, {"attack1", kAttackOneSeconds}, {"attack2", kAttackTwoSeconds}, {"Die1", 1.0f}};
    for (const auto& [name, length] : animations)
    {
      ModelAnimation& animation = content.mAnimations.emplace_back();
      animation.mName = name;
      animation.mBoneMatrices.resize(1);
      for (float time : {0.0f, length})
      {
        AnimationKey& key = animation.mKeys.emplace_back();
        key.mTime = time;
        key.mBoneKeys = {TestBoneKey(Quaternion(), Fpt3())};
      }
    }
    std::ofstream(mContent / "data/shared/models" / file, std::ios::binary) << ModelFileBytes(content);
  }

  std::unique_ptr<NPCManager> mNPCContent;
  std::unique_ptr<ServerNPCManager> mNPCs;
};

class NPCTestWorld : public testing::Test, protected TestNPCWorld
{
protected:
  void SetUp() override { StartNPCWorld(); }
  void TearDown() override { StopNPCWorld(); }

  LogCapture mLog;
};
