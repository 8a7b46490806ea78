// The avatar window's choice (stepping, wrapping, the list, the message it sends) and the account
// window's password check, with the connection, the front end and the toolkit as start-up makes
// them.
#include "Client/Windows/AccountMenu.h"
#include "Client/Windows/AvatarMenu.h"

#include "Support/ClientConnectionFixture.h"

#include "Shared/Content/NPCManager.h"
#include "Shared/Protocol/ClientMessages.h"

#include <cmath>

class WindowsTest : public ConnectionFixture
{
protected:
  WindowsTest() { gNPCs = &mNPCs; }
  ~WindowsTest() override { gNPCs = nullptr; }

  void AddAvatars(std::initializer_list<const char*> names)
  {
    for (const char* name : names)
    {
      AvatarData* avatar = new AvatarData();
      avatar->mName = name;
      mNPCs.AddAvatar(avatar);
    }
  }

  // The avatar index of each create-player message the server received.
  std::vector<int32_t> Choices() const
  {
    std::vector<int32_t> choices;
    for (const std::vector<uint8_t>& message : mServer.mReceived)
      if (message.size() == 6 && message[0] == ePlayerInfo && message[1] == 6)
        choices.push_back(int32_t(message[2] | message[3] << 8 | message[4] << 16 | message[5] << 24));
    return choices;
  }

  NPCManager mNPCs;
  AvatarMenu mAvatars;
  AccountMenu mAccount;
};

TEST_F(WindowsTest, TheAvatarChoiceStepsAroundTheListAndSendsTheChosenIndex)
{
  AddAvatars({"Scout", "Settler", "Smith"});
  Join();
  mAvatars.Open();
  ASSERT_EQ(mAvatars.mAvatars.mItems.size(), 3u);
  EXPECT_EQ(mAvatars.mAvatars.mItems[2].mText, "Smith");
  EXPECT_EQ(mAvatars.mWelcome.Lines().front(), "Welcome to Vostrel.");

  mAvatars.OnSelect(mAvatars.mPrevious);
  EXPECT_EQ(mAvatars.mIndex, 2) << "before the first comes the last";
  EXPECT_EQ(mAvatars.mAvatars.mSelection, 2);
  mAvatars.OnSelect(mAvatars.mNext);
  EXPECT_EQ(mAvatars.mIndex, 0) << "after the last comes the first";
  mAvatars.mAvatars.mSelection = 1;
  mAvatars.OnListSelect(mAvatars.mAvatars);
  EXPECT_EQ(mAvatars.mIndex, 1);
  mAvatars.OnSelect(mAvatars.mSelect);
  ASSERT_TRUE(ServerHas(2));
  EXPECT_EQ(Choices(), std::vector<int32_t>{1});

  // The choice survives a second question.
  mAvatars.Open();
  EXPECT_EQ(mAvatars.mIndex, 1);
  EXPECT_EQ(mAvatars.mAvatars.mItems.size(), 3u);
}

TEST_F(WindowsTest, WithoutAvatarsNothingCanBeChosenAndTheWindowSaysSo)
{
  Join();
  mAvatars.Open();
  EXPECT_TRUE(mLog.Contains("declares no avatar"));
  EXPECT_EQ(mAvatars.mWelcome.Lines().back(), "This game offers no avatar to choose.");
  for (Button* button : {&mAvatars.mNext, &mAvatars.mPrevious, &mAvatars.mSelect})
    mAvatars.OnSelect(*button);
  mAvatars.OnListSelect(mAvatars.mAvatars);
  EXPECT_EQ(mAvatars.mIndex, 0);
  EXPECT_TRUE(Choices().empty());
}

TEST_F(WindowsTest, ThePreviewStandsTheModelUprightInFrontOfItsCamera)
{
  AvatarMenu::PreviewView view = AvatarMenu::MakePreviewView(16.0f / 9.0f);
  // The model's origin stands ahead of the camera, a little below its axis.
  EXPECT_EQ(view.mWorld.mPos, Fpt3(0.0f, -2.1f, 15.0f));
  // The model's up (z) becomes the view's up (y), leaning back by 0.2 radians.
  Fpt3 up = Fpt3(0, 0, 1) * view.mWorld;
  EXPECT_NEAR(up.mY, std::cos(0.2f), 1e-5f);
  EXPECT_NEAR(std::abs(up.mZ), std::sin(0.2f), 1e-5f);
  EXPECT_NEAR(view.mLightDirection.Dot(view.mLightDirection), 1.0f, 1e-5f);
  EXPECT_LT(view.mLightDirection.mZ, 0.0f) << "the light shines toward the camera's side";
}

TEST_F(WindowsTest, ThePasswordChangesOnlyWhenBothBoxesAgreeAndTheServiceHearsIt)
{
  mAccount.mNewPassword.mText = "better";
  mAccount.mConfirmPassword.mText = "Better";
  mAccount.OnButton(mAccount.mChangePassword);
  EXPECT_EQ(LastConsoleLine(), "Passwords did not match");
  EXPECT_TRUE(mAccount.mNewPassword.mPassword) << "both boxes mask what is typed";
  mAccount.mConfirmPassword.mText = "better";
  mAccount.OnButton(mAccount.mChangePassword);
  EXPECT_EQ(LastConsoleLine(), "Passwords did not match") << "without the service nothing was changed";
  EXPECT_TRUE(mLog.Contains("Not connected to the announce service"));
}
