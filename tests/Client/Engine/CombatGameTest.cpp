// Combat in a single-player game of the real Server, through the client's own wiring: placed
// cubes stop a falling object; an explosive round's blast leaves the client's placed cubes as the
// server keeps them (a game continued from the save starts with the same tree); another player's
// grapple shot becomes that player's hook until the server says it was released; both players'
// ropes carry the rope texture; the grapple's release key reaches the server.
#include "TerrainGame.h"

#include "Support/ClientActions.h"
#include "Support/SinglePlayerHarness.h"

#include "Client/Input/InputManager.h"
#include "Client/Models/RenderModel.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Objects/ProjectileManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Players/EntityManager.h"
#include "Client/Render/Texture.h"
#include "Client/Render/TextureManager.h"
#include "Client/World/CubeOctTree.h"
#include "Client/World/WorldMap.h"
#include "Shared/Content/AmmoRef.h"
#include "Shared/Model/ModelFileBuilder.h"
#include "Shared/Protocol/CombatMessages.h"
#include "Shared/Protocol/InteractMessages.h"
#include "Shared/Protocol/ObjectMessages.h"
#include "Shared/Protocol/UserMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace
{
// A rifle with explosive and grapple rounds, a crate, and a first spawn with the rifle, ten
// explosive rounds and stone enough to build with.
const std::string kArsenal = FixtureScripts::kRifle + R"(
#if SERVER
int Arm(User@ user)
{
  user.AddWeapon("rifle", 1.0f, 1);
  user.AddAmmo("rounds", "explosive", 10);
  user.AddMaterial("Stone", 100000.0f);
  return 0;
}
#endif

int InstallScript()
{
  AddRifle();
  AmmoData@ rounds = Rounds();
  rounds.AddSubType("explosive");
  rounds.AddSubType("hook");
  gWeapons.AddAmmo(rounds);
  AddExplosive();
  AmmoSubType hook;
  hook.mName = "Hook";
  hook.mEditorName = "hook";
  hook.mGrapple = true;
  gWeapons.AddAmmoSubType(hook);

  ObjectData crate;
  crate.mName = "Crate";
  crate.mEditorName = "crate";
  crate.mModelName = "Models\\box.tkel";
  gObjects.AddObjectData(crate);
#if SERVER
  gUsers.AddFirstSpawnScript(Arm);
#endif
  return 0;
}
)";

constexpr int32_t kStone = 5;
constexpr AmmoRef kExplosive(0, 0);
constexpr AmmoRef kHook(0, 1);
// The cube grid: 4 x 4 cubes of edge 1, 6 high, standing 4 above the ground.
constexpr float kCube = 1.0f;
constexpr int32_t kGridCells = 4;
constexpr int32_t kGridLayers = 6;
constexpr float kGridLift = 4.0f;

class CombatGameTest : public testing::Test
{
protected:
  void SetUp() override { StartClient(); }

  // A client with the arsenal and the crate's model beside the test world; a world save, when
  // given, goes into its private folder first.
  void StartClient(const std::filesystem::path& saves = {})
  {
    mHarness = std::make_unique<SinglePlayerHarness>(SinglePlayerHarness::Settings{{"Player Vs Terrain Damage", "1.0"}});
    // A map whose middle the client meshes, so the player comes to rest on its ground.
    TerrainGame::WriteMap(*mHarness);
    const std::filesystem::path home = mHarness->Home().Path();
    ServerTestWorld::WriteMod(home, "arsenal", kArsenal);
    std::filesystem::create_directories(home / "data/shared/models");
    std::ofstream(home / "data/shared/models/box.tkel", std::ios::binary) << ModelFileBytes(SquareContent());
    if (!saves.empty())
      std::filesystem::copy(saves, home / "data/private",
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(mHarness->Initialize(), 0);
  }

  // Into a new game, armed and placed.
  void Enter()
  {
    gLogin->StartNewGame("Test World", false, true); // saved when the player leaves
    ASSERT_TRUE(mHarness->RunUntilInGame()) << mHarness->Home().Read("Vostrel.log");
    ASSERT_TRUE(mHarness->RunUntil([] {
      const Inventory& inventory = gLocalPlayer->mInventory;
      return inventory.mWeapons.size() == 1 && !inventory.mAmmoStacks.empty() && !inventory.mItems.empty() &&
             gLocalPlayer->mPosition.Scaler() > 0.0f;
    })) << mHarness->Home().Read("Vostrel.log");
  }

  // Where the grid goes: 8 units towards the middle of the map on x and y from the player, its
  // bottom kGridLift above the ground there, so that a blast around its top stays inside the map
  // and the muzzle above it within the player's reach.
  static Fpt3 GridOrigin()
  {
    const Fpt3 player = gLocalPlayer->mPosition;
    const Fpt3 middle = (gWorldMap->mBoundsMin + gWorldMap->mBoundsMax) * 0.5f;
    const float x = std::floor(player.mX + std::copysign(8.0f, middle.mX - player.mX));
    const float y = std::floor(player.mY + std::copysign(8.0f, middle.mY - player.mY));
    const Fpt3 above(x + 0.5f, y + 0.5f, player.mZ + 20.0f);
    const std::optional<float> ground = TerrainGame::CollisionGroundBelow(above, 40.0f);
    EXPECT_TRUE(ground.has_value()) << "no meshed ground beside the player";
    return Fpt3(x, y, std::floor(ground.value_or(player.mZ)) + kGridLift);
  }

  // The server ignores shots while a position correction is unanswered. The resting player reports
  // moves the server accepts, but a frame longer than the server's position timeout (a loaded
  // machine) still brings a correction: the shot goes again after each one until the rifle's
  // rounds, which the server reports after every shot it takes, show that it took one.
  void FireUntilTaken(const PacketData& shot)
  {
    const std::pair<int, int> answer(eJump, eCorrectionAck);
    const auto answers = [&] { return std::count(mHarness->Sent().begin(), mHarness->Sent().end(), answer); };
    const auto loaded = [] { return gLocalPlayer->mInventory.mWeapons.front().mAmmoCount; };
    const uint32_t before = loaded();
    for (int attempt = 0; attempt < 5 && loaded() == before; ++attempt)
    {
      const auto answered = answers();
      gConnection->SendToServer(shot);
      ASSERT_TRUE(mHarness->RunUntil([&] { return loaded() != before || answers() != answered; }))
        << "the server neither took the shot nor corrected the player";
    }
    ASSERT_NE(loaded(), before) << "the server refused every shot";
  }

  // The server's word that the other player (4242) fired a round of the ammunition into the open
  // sky above the local player.
  static void OtherPlayerFires(AmmoRef ammo)
  {
    CombatMessages::Shot shot;
    shot.mWeaponType = 0;
    shot.mSeed = 12345;
    shot.mMuzzle = gLocalPlayer->mPosition + Fpt3(0, 0, 100);
    shot.mAmmo = ammo.Packed();
    shot.mShooter = 4242;
    PacketData fired = CombatMessages::Encode(shot);
    gConnection->Receive(fired);
  }

  static std::vector<uint8_t> ClientCubes()
  {
    PacketData stream;
    gCubeOctTree->Write(stream);
    return std::vector<uint8_t>(stream.mData.begin(), stream.mData.end());
  }

  std::unique_ptr<SinglePlayerHarness> mHarness;
};
} // namespace

// An object that moves for more than a second without touching anything asks the server where it
// really is, through the program's own connection.
TEST_F(CombatGameTest, AnObjectFlyingWithoutContactAsksTheServerForItsInfo)
{
  Enter();
  ObjectMessages::CreateRecord crate;
  crate.mType = int32_t(gObjects->GetObjectTypeID("crate"));
  crate.mID = 999998;
  crate.mRotation = Quaternion(1, 0, 0, 0);
  crate.mPosition = TerrainGame::MiddleGround() + Fpt3(0.5f, 0.5f, 10.0f);
  crate.mMoving = true;
  PacketData records;
  ObjectMessages::WriteCreateRecord(records, crate, nullptr);
  PacketData added = ObjectMessages::ObjectsMessage(ObjectMessages::eObjectsAdded, 1, records, 6);
  gConnection->Receive(added);
  Object* object = gObjects->FindObject(crate.mID);
  ASSERT_NE(object, nullptr);
  // Thrown upwards: well over a second in the air before it can land.
  object->mSpeed = Fpt3(0.0f, 0.0f, 30.0f);
  PacketData request = Encode(eObjectRequest, eObjectInfo, IntPacket{crate.mID});
  const std::vector<uint8_t> expected(request.mData.begin(), request.mData.end());
  EXPECT_TRUE(mHarness->RunUntil([&] {
    const auto& sent = mHarness->SentMessages();
    return std::find(sent.begin(), sent.end(), expected) != sent.end();
  })) << "no object info request for the flying crate";
}

TEST_F(CombatGameTest, CubesStopAFallingObjectAndAnExplosionLeavesTheClientsCubesAsTheServers)
{
  Enter();
  ASSERT_TRUE(mHarness->RunUntil(TerrainGame::PlayerResting)) << "the player never came to rest";
  const Fpt3 origin = GridOrigin();
  const Fpt3 top(origin.mX, origin.mY, origin.mZ + kGridLayers * kCube);
  gConnection->SendToServer(Encode(eAddCubes, CubesPacket{true, kStone, kCube, origin + Fpt3(0.5f, 0.5f, 0.5f),
                                                               Ipt3(kGridCells - 1, kGridCells - 1, kGridLayers - 1)}));
  ASSERT_TRUE(mHarness->RunUntil([&] { return gCubeOctTree->IsSolid(top - Fpt3(-0.5f, -0.5f, 0.5f)); }))
    << mHarness->Home().Read("Server.log");

  // A crate the server reports falling, just above the grid's far corner column: a slow frame moves
  // it less than the grid is high.
  ObjectMessages::CreateRecord crate;
  crate.mType = int32_t(gObjects->GetObjectTypeID("crate"));
  crate.mID = 999999;
  crate.mRotation = Quaternion(1, 0, 0, 0);
  crate.mPosition = top + Fpt3(3.5f, 3.5f, 0.5f);
  crate.mMoving = true;
  PacketData records;
  ObjectMessages::WriteCreateRecord(records, crate, nullptr);
  PacketData added = ObjectMessages::ObjectsMessage(ObjectMessages::eObjectsAdded, 1, records, 6);
  gConnection->Receive(added);
  ASSERT_NE(gObjects->FindObject(crate.mID), nullptr);
  ASSERT_TRUE(mHarness->RunUntil([&] {
    const Object* object = gObjects->FindObject(crate.mID);
    return object == nullptr || (object->mSpeed == Fpt3() && object->Position().mZ < crate.mPosition.mZ);
  }));
  const Object* object = gObjects->FindObject(crate.mID);
  ASSERT_NE(object, nullptr);
  // It stops on the grid (lowered by its last step's share of the distance), not on the ground.
  EXPECT_GT(object->Position().mZ, origin.mZ);
  EXPECT_LT(object->Position().mZ, top.mZ + 1.0f);

  // An explosive round down onto the grid's near corner column.
  const std::vector<uint8_t> built = ClientCubes();
  const uint32_t rifle = gLocalPlayer->mInventory.mWeapons.front().mInvID;
  gConnection->SendToServer(ClientActions::Load(rifle, kExplosive.Packed()));
  // Loaded once the ten rounds have left the stack.
  ASSERT_TRUE(mHarness->RunUntil([] { return gLocalPlayer->mInventory.mAmmoStacks.empty(); }));
  FireUntilTaken(Encode(ClientActions::Shot(rifle, top + Fpt3(0.5f, 0.5f, 6), Fpt3(0, 0, -1),
                                                       gConnection->mServerTime)));
  ASSERT_TRUE(mHarness->RunUntil([&] { return ClientCubes() != built; }))
    << "the grid's top at " << top.mX << " " << top.mY << " " << top.mZ << ", the map from " << gWorldMap->mBoundsMin.mX
    << " " << gWorldMap->mBoundsMin.mY << " " << gWorldMap->mBoundsMin.mZ << " to " << gWorldMap->mBoundsMax.mX << " "
    << gWorldMap->mBoundsMax.mY << " " << gWorldMap->mBoundsMax.mZ << "\n"
    << mHarness->Home().Read("Server.log");
  EXPECT_FALSE(gCubeOctTree->IsSolid(top - Fpt3(-0.5f, -0.5f, 0.5f))) << "the struck cube is gone";
  const std::vector<uint8_t> carved = ClientCubes();
  mHarness->Stop();

  // The saved world's cubes, as a new game start brings them. Every client of one test has the
  // same program folder, so the save waits beside it in between.
  const std::filesystem::path kept = mHarness->Home().Path().string() + ".kept";
  std::filesystem::remove_all(kept);
  std::filesystem::copy(mHarness->Home().Path() / "data/private", kept, std::filesystem::copy_options::recursive);
  mHarness.reset();
  StartClient(kept);
  std::filesystem::remove_all(kept);
  gLogin->ContinueGame("Test World.dat");
  ASSERT_TRUE(mHarness->RunUntilInGame()) << mHarness->Home().Read("Vostrel.log");
  EXPECT_EQ(ClientCubes(), carved);
}

TEST_F(CombatGameTest, AnotherPlayersGrappleShotHooksUntilReleasedAndTheReleaseKeyTellsTheServer)
{
  Enter();
  // Another player joins and fires a grapple round into the open sky.
  PacketData joined = UserMessages::UserJoined(4242, "other", true, 0);
  gConnection->Receive(joined);
  Entity* other = gEntities->FindEntity(4242);
  ASSERT_NE(other, nullptr);
  const size_t flying = gProjectiles->Projectiles().size();
  OtherPlayerFires(kHook);
  ASSERT_EQ(gProjectiles->Projectiles().size(), flying + 1);
  EXPECT_EQ(other->mGrapple.mHook, gProjectiles->Projectiles().back().get());
  // Both ropes draw with the shipped rope texture: the local player's from game start, the other
  // player's from its arrival.
  Texture* rope = gTextureManager->GetTexture(Grapple::kTexture, true);
  ASSERT_NE(rope->GetView(), nullptr) << "the rope texture loads";
  EXPECT_EQ(other->mGrapple.mTexture, rope);
  EXPECT_EQ(gLocalPlayer->mGrapple.mTexture, rope);
  PacketData released = InteractMessages::GrappleDetached(4242);
  gConnection->Receive(released);
  EXPECT_EQ(other->mGrapple.mHook, nullptr);

  // The local release key, held for three frames with no window open, sends three releases.
  gInput->mGuiModeOpen = false;
  const size_t before = mHarness->SentMessages().size();
  for (int frame = 0; frame < 3; ++frame)
  {
    gInput->GetAction("Grapple Detatch").Trigger(eInputHeld);
    bool ran = false;
    mHarness->RunUntil([&] { return std::exchange(ran, true); });
  }
  size_t releases = 0;
  for (size_t i = before; i < mHarness->SentMessages().size(); ++i)
    releases += mHarness->SentMessages()[i] == std::vector<uint8_t>{8, 2} ? 1 : 0;
  EXPECT_EQ(releases, 3u);
}

// Each game start loads the bullet model anew and builds its drawing from the new model, never
// from the one it replaced; bullets in flight then draw with it.
TEST_F(CombatGameTest, EachGameStartBuildsTheBulletsDrawingFromItsNewModel)
{
  Enter();
  ASSERT_NE(gProjectiles->BulletRender(), nullptr);
  EXPECT_EQ(gProjectiles->BulletRender()->GetModel(), gProjectiles->BulletModel());
  const Model* first = gProjectiles->BulletModel();
  gProjectiles->Initialize(); // as the next game start in the same run does
  ASSERT_NE(gProjectiles->BulletRender(), nullptr);
  EXPECT_EQ(gProjectiles->BulletRender()->GetModel(), gProjectiles->BulletModel());
  EXPECT_NE(gProjectiles->BulletModel(), first);

  PacketData joined = UserMessages::UserJoined(4242, "other", true, 0);
  gConnection->Receive(joined);
  OtherPlayerFires(kExplosive);
  ASSERT_FALSE(gProjectiles->Projectiles().empty());
  int frames = 0;
  EXPECT_TRUE(mHarness->RunUntil([&] { return ++frames > 3; })) << "frame result " << mHarness->FrameResult();
}
