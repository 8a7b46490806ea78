#pragma once
// The combat tests' world: the NPC tests' flat world (solid below z = 0) with a user manager on
// loopback, a "disc" NPC type whose model is one square 4 units wide centred on its origin in the
// xy plane (any heading covers the points near the origin), and players in game.

#include "Server/NPCs/NPCTestWorld.h"
#include "Server/Players/Player.h"
#include "Server/Users/UserTestFixture.h"
#include "Shared/Content/AvatarData.h"
#include "Support/ClientActions.h"

#include <fstream>
#include <memory>
#include <string>

using ClientActions::Muzzle;

inline const Fpt3 kDown(0, 0, -1);

class CombatServerTest : public UserServerTest, protected TestNPCWorld
{
protected:
  void SetUp() override
  {
    StartNPCWorld();
    WriteDiscModel("disc.tkel");
    AddType("disc", "Disc", "deer", Model("disc.tkel"));
    Start("");
    gUsers = mUsers.get();
  }
  void TearDown() override
  {
    gUsers = nullptr;
    mUsers.reset();
    StopNPCWorld();
  }

  void WriteDiscModel(const std::string& file)
  {
    std::ofstream(mContent / "data/shared/models" / file, std::ios::binary) << ModelFileBytes(DiscContent());
  }

  // The avatar new users get, on the model file (none when empty).
  void AddAvatar(const std::string& model)
  {
    auto* avatar = new AvatarData();
    avatar->mName = "Fixture";
    avatar->mFileName = model;
    mNPCContent->AddAvatar(avatar);
  }

  // A player in game at the position, its last accepted place there too.
  User* PlayerAt(int32_t accountId, Fpt3 position)
  {
    Connected();
    User* user = InGame(accountId);
    ::Player& player = mUsers->AddPlayer(std::make_unique<::Player>(accountId, 0));
    player.SetPosition(position);
    player.mLastModelView = player.mModelView;
    user->AttachPlayer(player);
    return user;
  }

  // One engine step of the NPCs with the game clock running.
  void Step()
  {
    gGameClock += 10;
    mNPCs->Calc(0.01f);
  }
};
