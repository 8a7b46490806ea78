// Chat in the real Server while one player's client floods it with lines and seven others play:
// the flooder's allowance reaches everyone, the rest is refused until its connection closes, and
// the others chat on.
#include "AnnouncedServerTest.h"

#include "Server/Users/User.h"

namespace
{
class ServerChatProgramTest : public AnnouncedServerTest
{
protected:
  void SetUp() override
  {
    WriteServer("Chat Test", ServerTestWorld::kContent);
    StartServer();
  }

  // Console texts of the player that begin with the prefix.
  static size_t Heard(const AnnouncedPlayer& player, const std::string& prefix)
  {
    std::vector<std::string> texts = player.mClient->ConsoleTexts();
    return size_t(std::count_if(texts.begin(), texts.end(),
                                [&](const std::string& text) { return text.rfind(prefix, 0) == 0; }));
  }
};
} // namespace

TEST_F(ServerChatProgramTest, AChatBurstClosesItsConnectionAndTheOthersChatOn)
{
  std::vector<AnnouncedPlayer*> listeners;
  for (int i = 0; i < 7; ++i)
    listeners.push_back(&Join("listener" + std::to_string(i)));
  AnnouncedPlayer& chatter = Join("chatter");
  for (int i = 0; i < 20000; ++i)
    chatter.Send(Encode(ChatPacket{"burst " + std::to_string(i)}));
  ASSERT_TRUE(WaitFor([&] { return chatter.mClient->Disconnects() == 1; })) << mServer->Log();
  EXPECT_GT(Heard(chatter, User::kChatTooFast), 0u) << "the chatter was told";
  EXPECT_NE(mServer->Log().find("Refused chat from "), std::string::npos);
  EXPECT_NE(mServer->Log().find(" refused messages"), std::string::npos);

  listeners[0]->Send(Encode(ChatPacket{"still here"}));
  ASSERT_TRUE(WaitFor([&] {
    return std::all_of(listeners.begin(), listeners.end(), [](const AnnouncedPlayer* listener) {
      return Heard(*listener, "listener0: %ff00ffffstill here") == 1;
    });
  }));
  // The allowance, and what the server's steps gave back while the burst came in.
  for (const AnnouncedPlayer* listener : listeners)
  {
    EXPECT_GE(Heard(*listener, "chatter: "), size_t(User::kChatBurst));
    EXPECT_LE(Heard(*listener, "chatter: "), size_t(User::kChatBurst) + 4);
  }
}
