// The server's sound messages: decoded whole, then played by name, flat or at a place; unknown
// names and cut messages play nothing.

#include "SoundTestSupport.h"

#include "Shared/Protocol/UserMessages.h"

#include <functional>

#include <gtest/gtest.h>

#include <limits>

namespace
{
// One server message and what should come of it. The message is held as a function, so it is built
// inside the running test.
struct MessageCase
{
  const char* mName;
  std::function<PacketData()> mMessage;
  bool mDecodes;
  int mVoices;
  const char* mDetail; // the detail line expected, or "" for none
};

// GoogleTest finds this by its argument's namespace and prints the case's name in place of the
// struct's bytes.
void PrintTo(const MessageCase& message, std::ostream* out)
{
  *out << message.mName;
}

// Sends each message through the same two steps: Receive decodes it, and the sound manager then
// plays what was decoded. The outcome is read from the number of active voices and from the log.
class SoundMessagesTest : public SoundTest, public testing::WithParamInterface<MessageCase>
{
protected:
  void SetUp() override
  {
    SoundTest::SetUp();
    // A flat message asks for the name with "2D" added, so "Jump" reaches the second sound here.
    // The first is spatial and serves the 3-D messages.
    Add("Jump", Tone("jump.wav"), false);
    Add("Jump2D", Tone("jump2d.wav"));
  }
  // Decodes and hands on the message as the connection does; whether it decoded.
  bool Receive(PacketData message)
  {
    // Skips the type byte, which the next step reads directly from the data.
    message.mPosition = 1;
    if (message.mData[0] == UserMessages::eSound3D)
    {
      UserMessages::Sound3DPacket sound;
      // A negative result means the message was refused, and then nothing is handed to the sound
      // manager.
      if (UserMessages::Decode(message, sound) < 0)
        return false;
      EXPECT_EQ(message.Remaining(), 0u) << "every field is read";
      mSound->ReceiveSound3D(sound);
      return true;
    }
    UserMessages::Sound2DPacket sound;
    if (UserMessages::Decode(message, sound) < 0)
      return false;
    mSound->ReceiveSound2D(sound);
    return true;
  }
};

// Works on its own copy of the message. The size must be smaller than the message, because resize
// would otherwise add zero bytes.
PacketData Cut(PacketData message, uint32_t size)
{
  message.mData.resize(size);
  return message;
}
} // namespace

TEST_P(SoundMessagesTest, PlaysKnownSoundsAndLogsUnknownOnes)
{
  EXPECT_EQ(Receive(GetParam().mMessage()), GetParam().mDecodes);
  EXPECT_EQ(mSound->System().ActiveVoices(), GetParam().mVoices);
  std::string detail = GetParam().mDetail;
  if (!detail.empty())
  {
    EXPECT_TRUE(Logged(detail)) << LogText();
  }
  // Holds in both directions: a case without a detail line must not log an invalid name either.
  // That covers the flat sound asked for in 3-D, which is known but plays nothing.
  EXPECT_EQ(LogText().find("Server requested playing of invalid") != std::string::npos, !detail.empty());
}

// The cut to 4 bytes leaves three after the type byte, too few even for the letters of "Jump". A
// position that is not a number and an infinite velocity are refused in decoding, so they never
// reach the player.
INSTANTIATE_TEST_SUITE_P(
  Messages, SoundMessagesTest,
  testing::Values(
    MessageCase{"3D", [] { return UserMessages::Sound3D("jump", Fpt3(1, 2, 3), Fpt3(0, 0, 1)); }, true, 1, ""},
    MessageCase{"3D unknown", [] { return UserMessages::Sound3D("Nope", Fpt3(1, 2, 3), Fpt3()); }, true, 0,
                "Server requested playing of invalid sound: Nope"},
    MessageCase{"3D flat sound", [] { return UserMessages::Sound3D("Jump2D", Fpt3(), Fpt3()); }, true, 0, ""},
    MessageCase{"3D cut", [] { return Cut(UserMessages::Sound3D("Jump", Fpt3(), Fpt3()), 12); }, false, 0, ""},
    MessageCase{"3D nowhere",
                [] { return UserMessages::Sound3D("Jump", Fpt3(0, std::numeric_limits<float>::quiet_NaN(), 0), Fpt3()); },
                false, 0, ""},
    MessageCase{"3D infinitely fast",
                [] { return UserMessages::Sound3D("Jump", Fpt3(), Fpt3(std::numeric_limits<float>::infinity(), 0, 0)); },
                false, 0, ""},
    MessageCase{"2D", [] { return UserMessages::Sound2D("Jump"); }, true, 1, ""},
    MessageCase{"2D unknown", [] { return UserMessages::Sound2D("Nope"); }, true, 0,
                "Server requested playing of invalid 2D sound: Nope2D"},
    MessageCase{"2D without its end", [] { return Cut(UserMessages::Sound2D("Jump"), 4); }, false, 0, ""}),
  [](const testing::TestParamInfo<MessageCase>& info) {
    // GoogleTest allows letters, digits and underscores in these names, so "3D flat sound" becomes
    // "3D_flat_sound".
    std::string name = info.param.mName;
    for (char& c : name)
      if (c == ' ')
        c = '_';
    return name;
  });
