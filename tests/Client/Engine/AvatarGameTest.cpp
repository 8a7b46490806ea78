// Other players' bodies in a multiplayer game of the real Server, seen by the game client: a raw
// test client, playing the default settler, stands, runs, jumps, takes out its knife and stabs;
// the game client's copy of that player switches its clips, shows the knife in its hand (compared
// with a reference picture) and plays the stab, all through the messages the server relays.
#include "TerrainGame.h"

#include "Support/AnnouncedServer.h"
#include "Support/HeadlessClient.h"
#include "Support/PictureCompare.h"
#include "Support/SinglePlayerHarness.h"
#include "Support/StateWait.h"

#include "Client/Gui/GUIManager.h"
#include "Client/Input/InputManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Players/EntityManager.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Content/WeaponData.h"
#include "Shared/Model/Model.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/PlayerMessages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace
{
constexpr uint32_t kMapSize = 128;
// The mover stands this high above where the server placed it, clear of the test world's hills.
constexpr float kAboveGround = 40.0f;

// The default settler as a second avatar type, holding the knife in its right hand as the default
// world declares it (the knife model in centimetres, the blade along +x, the grip in the palm),
// and a knife every new player carries.
const std::string kSettlerAndKnife = R"(
#if SERVER
int Arm(User@ user)
{
  user.AddWeapon("knife", 1.0f, 1);
  return 0;
}
#endif

int InstallScript()
{
  AvatarData settler;
  settler.mName = "Settler";
  settler.mFileName = "Models\\Settler.tkel";
  const float scale = 1.0f / 30.0f;
  WeaponAttachment held;
  held.mName = "Knife";
  held.mOffset.mRight = Fpt3(0, -scale, 0);
  held.mOffset.mUp = Fpt3(-scale, 0, 0);
  held.mOffset.mForward = Fpt3(0, 0, -scale);
  held.mOffset.mPos = Fpt3(0, -0.2 - 4 * scale, 0);
  settler.AddWeaponAttachment(held);
  gNPCs.AddAvatar(settler);
  MeleeAttack stab;
  stab.mAttackTime = 0.1f;
  stab.mEnduranceFired = 0.0f;
  stab.mAttackRange = 3.0f;
  WeaponData knife;
  knife.mName = "Knife";
  knife.mEditorName = "knife";
  knife.mDurability = 0.0f;
  knife.mWeaponModel = "Models\\Knife.tkel";
  knife.mWeaponAnimation = "Knife";
  knife.AddAttack(stab);
  gWeapons.AddWeapon(knife);
#if SERVER
  gUsers.AddFirstSpawnScript(Arm);
#endif
  return 0;
}
)";

class AvatarGameTest : public testing::Test
{
protected:
  void SetUp() override
  {
    // The server shares the build's settler and knife models with the players.
    const std::filesystem::path models = mGame.ServerHome() / "data/shared/Models";
    std::filesystem::create_directories(models);
    const std::filesystem::path made = std::filesystem::path(VOSTREL_BINARY_DIR) / "content/Models";
    for (const char* file : {"Settler.tkel", "Settler.dds", "Knife.tkel", "Metal.dds", "Wood.dds"})
      std::filesystem::create_symlink(made / file, models / file);
    ServerTestWorld::WriteMod(mGame.ServerHome(), "settler", kSettlerAndKnife);
    ASSERT_TRUE(mGame.Start({}, ServerTestWorld::kContent, 8, kMapSize));
    ASSERT_EQ(mHarness.Initialize(), 0);
    mHarness.UseAnnounceService(mGame.Service().Port(), mGame.Service().KeyText());
    ASSERT_TRUE(mHarness.LogInToService("Watcher", "secret", true) && mHarness.JoinListedServer(0)) << ClientLog();
    ASSERT_TRUE(mHarness.RunUntilInGame()) << ClientLog();
  }

  // Frames of the game client, with the mover's network, until done.
  bool RunUntil(const std::function<bool()>& done)
  {
    return mHarness.RunUntil(
      [&] {
        if (mMover)
          mMover->Calc();
        return done();
      },
      kStateWait);
  }

  // Frames while the mover reports itself at its place with that velocity and ground flag, until
  // the game client's copy of it shows the clip.
  bool ShowsClip(Fpt3 velocity, bool onGround, const char* clip)
  {
    return RunUntil([&] {
      mMover->Move(mPlace, velocity, onGround ? 1 : 0);
      return ClipOf(Mover()) == clip;
    });
  }

  static std::string ClipOf(const Entity* entity)
  {
    if (entity == nullptr || !entity->mBody.HasModel() || entity->mBody.mBody.mCurrent.mAnimation < 0)
      return "";
    return entity->mBody.mBody.mModel->mAnimations[size_t(entity->mBody.mBody.mCurrent.mAnimation)].mName;
  }

  Entity* Mover() const { return gEntities->FindEntity(mMoverAccount); }

  // The mover seen from in front and below, against the sky under plain white light: the settler
  // with the knife in its right hand, drawn at the size of a hand. The idle clips sway the arms a
  // little, so up to 3% of the pixels may differ by more than 16 in a channel.
  void ExpectKnifeInHand()
  {
    TerrainGame::PlainWhiteLight();
    gGUIManager->mVisible = false;
    const Fpt3 body = Mover()->Position() + Fpt3(0, 0, 3);
    const Fpt3 eye = body + Fpt3(0, -6, -5);
    auto look = [&] {
      mMover->Move(mPlace, Fpt3(), 1);
      TerrainGame::PlaceCamera(eye, body - eye);
    };
    ASSERT_TRUE(TerrainGame::RunUntilDrawnWhole(mHarness, look));
    const Picture picture = TerrainGame::DrawAndRead(mHarness, look);
    ExpectPictureMatches(picture, "AvatarKnife.png", 16, 0.03);
  }

  // The inventory id of the mover's first weapon from the server's inventory messages, 0 before.
  uint32_t MoverWeapon() const
  {
    for (const std::vector<uint8_t>& bytes : mMover->Messages())
      if (bytes.size() >= 10 && bytes[0] == PlayerMessages::eInventory && bytes[1] == PlayerMessages::eWeaponItem)
      {
        PacketData message(bytes.data(), uint32_t(bytes.size()));
        message.GetByte();
        message.GetByte();
        message.GetInt();
        return uint32_t(message.GetInt());
      }
    return 0;
  }

  std::string ClientLog() const
  {
    std::ifstream in(mHarness.Home().File("Vostrel.log"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  AnnouncedServer mGame;
  SinglePlayerHarness mHarness;
  std::unique_ptr<HeadlessClient> mMover;
  int32_t mMoverAccount = 0;
  Fpt3 mPlace;
};
} // namespace

TEST_F(AvatarGameTest, AnotherPlayersBodyRunsJumpsAndStabsWithItsKnife)
{
  int32_t settler = -1;
  for (uint32_t i = 0; i < gNPCs->GetAvatarCount(); ++i)
    if (gNPCs->GetAvatar(i)->mName == "Settler")
      settler = int32_t(i);
  ASSERT_GE(settler, 0) << "the client knows the server's avatar types";
  // The game client's own player takes out its knife: its first-person body raises it.
  ASSERT_TRUE(RunUntil([] { return !gLocalPlayer->mInventory.mWeapons.empty(); }));
  gInput->mGuiModeOpen = false;
  gInput->GetAction("Next Weapon").Trigger(eInputPress);
  EXPECT_TRUE(RunUntil([] {
    const WeaponData* shown = gLocalPlayer->mAvatar.mShownWeapon;
    return shown != nullptr && shown->mName == "Knife" && !gLocalPlayer->mAvatar.mSwapping;
  }));

  mMover = std::make_unique<HeadlessClient>(HeadlessClient::LoopbackAddress(1));
  auto poll = [this] { mHarness.RunUntil([] { return true; }); };
  ASSERT_TRUE(mMover->LogInToService("127.0.0.1", mGame.Service().Port(), mGame.Service().Key(), "Mover", "secret",
                                     true, 20000, poll));
  ASSERT_TRUE(mMover->JoinListed(uint16_t(mMover->Service().GetServers().front().mPort)));
  ASSERT_TRUE(mMover->EnterGame(settler, 20000, poll)) << mGame.Server().Log();
  ASSERT_TRUE(RunUntil([&] { return mMover->LastCorrection().has_value(); }));
  mMoverAccount = mMover->Service().GetAccount().mAccountId;
  ASSERT_TRUE(RunUntil([&] { return Mover() != nullptr; }));
  ASSERT_TRUE(Mover()->mBody.HasModel()) << ClientLog();
  mPlace = *mMover->LastCorrection() + Fpt3(0, 0, kAboveGround);
  mMover->AcknowledgeCorrections();

  EXPECT_TRUE(ShowsClip(Fpt3(), true, "Idle"));
  EXPECT_TRUE(ShowsClip(Fpt3(10, 0, 0), true, "Run_right")) << "moving along its right side";
  EXPECT_TRUE(ShowsClip(Fpt3(0, 0, 5), false, "Jumping_Up"));
  EXPECT_TRUE(ShowsClip(Fpt3(), true, "Idle"));

  // The knife comes out in the hand when the mover takes it; a stab plays the stab over the arms.
  ASSERT_TRUE(RunUntil([&] { return MoverWeapon() != 0; })) << mGame.Server().Log();
  WeaponPacket knife;
  knife.mWeaponInvID = MoverWeapon();
  mMover->Send(Encode(eWeaponSwap, knife));
  ASSERT_TRUE(RunUntil([&] {
    mMover->Move(mPlace, Fpt3(), 1);
    return Mover()->mBody.mWeaponPose == 1 && Mover()->mBody.mWeaponModel != nullptr;
  })) << mGame.Server().Log();
  EXPECT_EQ(Mover()->mBody.mShownWeapon->mName, "Knife");
  const Avatar& body = Mover()->mBody;
  ExpectKnifeInHand();
  const int32_t stab = body.mBody.FindAnimation("Stab_First_Person");
  ASSERT_GE(stab, 0);
  MeleeAttackPacket swing;
  swing.mWeaponInvID = knife.mWeaponInvID;
  swing.mOrigin = mPlace + Fpt3(0, 0, 5);
  swing.mDirection = Fpt3(0, 1, 0);
  mMover->Send(Encode(swing));
  EXPECT_TRUE(RunUntil([&] {
    mMover->Move(mPlace, Fpt3(), 1);
    return !body.mBody.mLayers.empty() && body.mBody.mLayers.front().mAnimation == stab;
  })) << mGame.Server().Log();
  // The stab plays once and leaves the knife's idle pose.
  EXPECT_TRUE(RunUntil([&] {
    mMover->Move(mPlace, Fpt3(), 1);
    return body.mBody.mLayers.size() == 1 && body.mBody.mLayers.front().mAnimation != stab;
  }));
  mMover->Disconnect();
}
