// Messages about the player reach it through the dispatch table.

#include "UserTestFixture.h"

#include "Server/Players/Player.h"

namespace
{
class UserPlayerHandlersTest : public UserServerTest
{
protected:
  void SetUp() override
  {
    Start("");
    mClient = &Connected();
    mUser = InGame(5);
    mPlayer = &mUsers->AddPlayer(std::make_unique<Player>(5, 0));
    gUsers = mUsers.get(); // the statistics gather every in-game player through it
  }
  void TearDown() override { gUsers = nullptr; }

  HeadlessClient* mClient = nullptr;
  User* mUser = nullptr;
  Player* mPlayer = nullptr;
};

TEST_F(UserPlayerHandlersTest, HotkeyReachesThePlayerOnceItIsLinked)
{
  // slot 3, set, weapon 7
  const std::vector<uint8_t> hotkey{12, 2, 3, 0, 0, 0, 1, 7, 0, 0, 0};
  // A correction acknowledgement behind it shows when the hotkey has been handled.
  mUser->mPendingCorrections = 1;
  mClient->Send(hotkey);
  mClient->Send({11, 0});
  ASSERT_TRUE(PollUntil([&] { return mUser->mPendingCorrections == 0; }));
  EXPECT_EQ(mUsers->mMessagesRefused, 0u);
  EXPECT_TRUE(mPlayer->mHotkeys.empty()); // no player linked yet: ignored
  mUser->AttachPlayer(*mPlayer);
  mClient->Send(hotkey);
  ASSERT_TRUE(PollUntil([&] { return mPlayer->mHotkeys.size() == 4; }));
  EXPECT_TRUE(mPlayer->mHotkeys[3].mSet);
  EXPECT_EQ(mPlayer->mHotkeys[3].mWeapon, 7);
}

TEST_F(UserPlayerHandlersTest, SubscribingToStatisticsSendsThemAtOnce)
{
  mUser->AttachPlayer(*mPlayer);
  mClient->Send({10, 1, 1});
  ASSERT_TRUE(PollUntil([&] { return mClient->Count(13, 1) == 1; }));
  mClient->Send({10, 1, 1}); // already subscribed: no second message now
  mClient->Send({12, 2, 0, 0, 0, 0, 1, 2, 0, 0, 0});
  ASSERT_TRUE(PollUntil([&] { return !mPlayer->mHotkeys.empty(); }));
  EXPECT_EQ(mClient->Count(13, 1), 1u);
}
} // namespace
