/*
 * Runs a user manager against headless clients on real sockets and checks what it logs, sends and
 * keeps from connection to departure. A test starts the server from settings text, then calls
 * Connected for a client and InGame with an account number, which brings the latest connection
 * into the game, so the order of these calls decides which client is which user. Messages need
 * steps on both sides to arrive, so results are awaited with PollUntil, and a check that nothing
 * came follows a wait for something that did. Other tests call a manager step directly, with a
 * chosen time.
 */
#include "Server/Users/UserManager.h"

#include "Server/Players/Player.h"
#include "Shared/Content/MaterialManager.h"

#include "Shared/Foundation/PacketData.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/UdpLoopback.h"
#include "UserTestFixture.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <cerrno>
#include <sys/stat.h>

namespace
{
// Adds nothing to the fixture; it gives these tests a suite name of their own.
class UserManagerTest : public UserServerTest
{
};
} // namespace

TEST_F(UserManagerTest, RawClientIsLoggedAsConnectedAndRemovedOnDisconnect)
{
  Start("Max Users=4\n");
  HeadlessClient& client = Connected();
  EXPECT_TRUE(mLog.Contains("User Connected\n"));
  // A raw connection is neither in game nor logged in; it is only found in GetConnectedUsers until
  // it logs in or goes.
  EXPECT_TRUE(mUsers->GetInGameUsers().empty());
  EXPECT_FALSE(mUsers->AnyoneLoggedIn());

  client.Disconnect();
  ASSERT_TRUE(PollUntil([&] { return mUsers->GetConnectedUsers().empty(); }));
  // The name after the colon is empty because a user gets one only at login.
  EXPECT_TRUE(mLog.Contains("User Disconnected: \n"));
  EXPECT_TRUE(mUsers->GetNetwork().GetConnections().empty());
}

TEST_F(UserManagerTest, ConnectionLimitsFollowMaxUsers)
{
  // Pairs of Max Users and the connections expected: four more than the users, with a negative
  // setting counted as 0, so 8 gives 12 and both 0 and -5 give 4. Incoming connections stay one
  // below that, so 8 users allow 11.
  const std::pair<int, unsigned> limits[] = {{8, 12}, {0, 4}, {-5, 4}};
  for (const auto& [maxUsers, connections] : limits)
  {
    SettingsFile settings;
    mFolder.Write("limits.cfg", "Max Users=" + std::to_string(maxUsers) + "\n");
    ASSERT_TRUE(settings.LoadSettings(mFolder.File("limits.cfg")));
    // The limits follow from the settings alone, so this manager is never initialised and opens no
    // socket for the check.
    UserManager users(settings, mFolder.File("unused/"), true);
    EXPECT_EQ(users.GetMaxConnections(), connections) << maxUsers;
    EXPECT_EQ(users.GetMaxIncomingConnections(), connections - 1) << maxUsers;
  }

  // No users means 4 connections and 3 incoming ones. The loop takes those three, and the next
  // client must fail.
  Start("Max Users=0\n");
  for (int i = 0; i < 3; ++i)
    Connected();
  HeadlessClient& refused = AddClient();
  // Connects by hand, since this attempt has to end as a failure with no connection left on the
  // client.
  refused.Connect(Port());
  ASSERT_TRUE(PollUntil([&] { return refused.Failures() == 1; }));
  EXPECT_EQ(refused.GetConnection(), nullptr);
  EXPECT_EQ(mUsers->GetConnectedUsers().size(), 3u);
}

TEST_F(UserManagerTest, ConnectionThatNeverLogsInIsClosedAfterTheLimit)
{
  // The limit is cut to 0.3 seconds to keep the wait short; the log text checked below repeats
  // that number.
  Start("Login Time Limit=0.3\n");
  HeadlessClient& idle = Connected();
  HeadlessClient& playing = Connected();
  InGame(7);
  ASSERT_TRUE(PollUntil([&] { return idle.Disconnects() == 1; }, 0.05f));
  // The list holds connections that have not logged in. The idle one was closed and the playing
  // one left the list on coming into the game, so it is empty while the user count is still 1.
  EXPECT_TRUE(mUsers->GetConnectedUsers().empty());
  EXPECT_EQ(mUsers->mIdleConnectionsClosed, 1u);
  EXPECT_TRUE(mLog.Contains("no login within 0.3 seconds"));
  EXPECT_EQ(playing.Disconnects(), 0) << "users that logged in have no time limit";
  EXPECT_EQ(mUsers->GetUserCount(), 1u);
}

TEST_F(UserManagerTest, GarbageAndFloodsCloseTheSenderAndOthersAreStillServed)
{
  Start("Max Users=8\n");
  // Flooder and quiet never log in. InGame takes the latest connection each time, so player1
  // becomes user 3 and player2 user 4.
  HeadlessClient& flooder = Connected();
  HeadlessClient& quiet = Connected();
  HeadlessClient& player1 = Connected();
  InGame(3);
  HeadlessClient& player2 = Connected();
  InGame(4);

  flooder.Send({0x05});                    // anything but a login before login
  flooder.Send({0xFF, 0x01, 0x02});        // no such id
  // The first byte runs through the ids 1 to 18 and round again. With the two messages above, the
  // flooder sends two more than the limit, so its connection closes even if the last ones are
  // never read.
  for (int i = 0; i < User::kRefusedMessageLimit; ++i)
    flooder.Send({static_cast<uint8_t>(1 + i % 18), 0xEE});
  ASSERT_TRUE(PollUntil([&] { return flooder.Disconnects() == 1; }));
  EXPECT_EQ(mUsers->mRefusingConnectionsClosed, 1u);
  EXPECT_GE(mUsers->mMessagesRefused, static_cast<uint32_t>(User::kRefusedMessageLimit));
  // Before login there is no name to log, so the line ends right after the colon and space. The
  // in-game refusal further down names user4.
  EXPECT_TRUE(mLog.Contains("Invalid pre login packet recived from: \n"));
  EXPECT_TRUE(mLog.Contains("refused messages"));

  // An in-game user sending an id that does not exist is refused and counted, not dispatched.
  player2.Send({13});
  mUsers->SendToAll(UserMessages::Console("still here"));
  // Id 4 is a console message. Both players receiving the broadcast shows that the flood did not
  // stop service to the others, and that player2 survived its one bad message.
  ASSERT_TRUE(PollUntil([&] { return player2.Count(4) == 1 && player1.Count(4) == 1; }));
  ASSERT_TRUE(PollUntil([&] { return mLog.Contains("Invalid packet recived from: user4\n"); }));
  EXPECT_EQ(quiet.Disconnects(), 0);
  EXPECT_EQ(quiet.Count(4), 0u) << "connections that have not logged in hear no broadcasts";
}

TEST_F(UserManagerTest, BroadcastsReachEveryoneInGameAndKickAllTellsTheRest)
{
  Start("Max Users=8\n");
  HeadlessClient& waiting = Connected();
  HeadlessClient& first = Connected();
  User* firstUser = InGame(11);
  HeadlessClient& second = Connected();
  User* secondUser = InGame(12);
  // Users are indexed in the order they came into the game, and an index past the end gives null
  // instead of failing.
  EXPECT_EQ(mUsers->GetUserAt(0), firstUser);
  EXPECT_EQ(mUsers->GetUserAt(2), nullptr);
  EXPECT_EQ(mUsers->FindUserById(12), secondUser);
  // Names are compared without regard to case: the user is called user11.
  EXPECT_EQ(mUsers->FindUserByName("USER11"), firstUser);
  EXPECT_EQ(mUsers->FindUserByName("nobody"), nullptr);

  mUsers->SendToAll(UserMessages::Console("all"));
  mUsers->SendToOthers(firstUser, UserMessages::NPCState(1), 3);
  mUsers->SendMessageToAll("system");
  // SendToAll and SendMessageToAll both arrive as id 4, which makes two for each player. The NPC
  // state has id 12 and goes to the second player only, because the first is the excepted user.
  ASSERT_TRUE(PollUntil([&] { return first.Count(4) == 2 && second.Count(4) == 2 && second.Count(12, 5) == 1; }));
  EXPECT_EQ(first.Count(12, 5), 0u) << "the excepted user hears nothing";
  EXPECT_TRUE(waiting.Messages().empty());

  mUsers->KickAll();
  // KickAll empties the user list before it returns, whereas the clients learn of it only once the
  // network has been polled. That is why the counts are checked at once and the disconnects are
  // awaited.
  EXPECT_EQ(mUsers->GetUserCount(), 0u);
  EXPECT_EQ(mUsers->GetConnectedUsers().size(), 1u) << "connections that have not logged in stay";
  ASSERT_TRUE(PollUntil([&] { return first.Disconnects() == 1 && second.Disconnects() == 1; }));
  ASSERT_EQ(second.Count(3, 3), 1u) << "the second user hears that the first left before its own kick";
  EXPECT_EQ(waiting.Disconnects(), 0);
}

// A chat burst: the lines within the allowance are relayed, each one beyond it is refused with a
// text to the sender and counts against its connection, which closes at the refused-message
// limit; the others chat on. The allowance comes back with the steps.
TEST_F(UserManagerTest, ChatBeyondTheAllowanceIsRefusedAndABurstClosesItsConnection)
{
  // Carol only listens. What she hears shows which lines were relayed, while the refusal texts are
  // counted at the sender.
  Start("Max Users=8\n");
  HeadlessClient& ann = Connected();
  InGame(7);
  HeadlessClient& bob = Connected();
  User* bobUser = InGame(8);
  HeadlessClient& carol = Connected();
  InGame(9);
  auto heard = [](const HeadlessClient& client, const std::string& prefix) {
    std::vector<std::string> texts = client.ConsoleTexts();
    // Searching backwards from position 0 can match only at the very start, so this counts the
    // texts that begin with the prefix.
    return size_t(std::count_if(texts.begin(), texts.end(), [&](const std::string& text) { return text.rfind(prefix, 0) == 0; }));
  };

  // Bob goes over his allowance by two lines and gets it back a second of steps later.
  const size_t burst = size_t(User::kChatBurst);
  // A user starts with the full allowance, so the first lines can be sent without any waiting.
  EXPECT_EQ(bobUser->mChatAllowance.Left(), User::kChatBurst);
  // Two lines more than the burst: the burst is relayed to Carol, and the last two come back to
  // Bob as refusals and raise his refused count to 2.
  for (size_t i = 0; i < burst + 2; ++i)
    bob.Send(Encode(ChatPacket{"bob " + std::to_string(i)}));
  ASSERT_TRUE(PollUntil([&] { return heard(carol, "user8: ") == burst && heard(bob, User::kChatTooFast) == 2; }))
      << mLog.Text();
  EXPECT_EQ(bobUser->mRefusedMessages, 2);
  EXPECT_TRUE(mLog.Contains("Refused chat from "));
  // A hundred steps of 0.01 are one second of server time, enough for at least one line of the
  // allowance to return.
  for (int step = 0; step < 100; ++step)
    Poll(0.01f);
  bob.Send(Encode(ChatPacket{"bob again"}));
  // The whole line is matched, not just the name, because the lines of the first burst also begin
  // with user8.
  ASSERT_TRUE(PollUntil([&] { return heard(carol, "user8: %ff00ffffbob again") == 1; }));

  // Ann bursts: her allowance, then refusals up to the limit, and she is gone.
  for (size_t i = 0; i < burst + User::kRefusedMessageLimit + 100; ++i)
    ann.Send(Encode(ChatPacket{"ann " + std::to_string(i)}));
  ASSERT_TRUE(PollUntil([&] { return ann.Disconnects() == 1; }));
  // Equal to the limit, so the refusal that closes the connection is still told to the sender.
  EXPECT_EQ(heard(ann, User::kChatTooFast), size_t(User::kRefusedMessageLimit));
  // Relayed lines can reach Carol after Ann has gone, since chat is queued and sent in steps, so
  // they are awaited too.
  ASSERT_TRUE(PollUntil([&] { return heard(carol, "user7: ") == burst; }));
  EXPECT_TRUE(mLog.Contains(" refused messages"));
  bob.Send(Encode(ChatPacket{"still here"}));
  ASSERT_TRUE(PollUntil([&] { return heard(carol, "user8: %ff00ffffstill here") == 1; }));
  EXPECT_EQ(heard(carol, "user7: "), burst) << "nothing of the burst beyond the allowance";
}

// Chat waiting to be relayed: one step sends lines to at most the step's number of recipients,
// in order; the rest follow in the next steps.
TEST_F(UserManagerTest, QueuedChatIsRelayedWithinTheStepBudget)
{
  Start("Max Users=8\n");
  HeadlessClient& first = Connected();
  InGame(11);
  HeadlessClient& second = Connected();
  InGame(12);
  // As many lines as a step has sends. Each line goes to two users, so one step can clear only
  // half of them and the rest must wait in the queue.
  const size_t lines = UserManager::kChatSendsPerStep;
  // The lines go straight to the manager rather than through a client, so no user's chat allowance
  // limits them.
  for (size_t i = 0; i < lines; ++i)
    mUsers->RelayChat(UserMessages::Console("line " + std::to_string(i), UserMessages::eChatChannel));
  // Exactly one step, run by hand. The queue has to be measured before PollUntil below, which goes
  // on stepping the server until it has drained.
  mUsers->Calc(0.01f);
  EXPECT_EQ(mUsers->GetQueuedChatCount(), lines - UserManager::kChatSendsPerStep / 2) << "two recipients a line";
  ASSERT_TRUE(PollUntil([&] { return first.Count(UserMessages::eConsole) == lines && second.Count(UserMessages::eConsole) == lines; }));
  EXPECT_EQ(mUsers->GetQueuedChatCount(), 0u);
  std::vector<std::string> texts = second.ConsoleTexts();
  for (size_t i = 0; i < lines; ++i)
    ASSERT_EQ(texts[i], "line " + std::to_string(i)) << "in order";
}

TEST_F(UserManagerTest, SendersReachThisUserAndTheOthers)
{
  Start("Max Users=8\n");
  HeadlessClient& own = Connected();
  User* user = InGame(21);
  HeadlessClient& other = Connected();
  InGame(22);

  UserMessages::Motion motion{Fpt3(1, 2, 3), Fpt3(0, 0, 0), 0.5f, 0.25f};
  // The user's own client gets the view range and then its new position, while the other client
  // gets the motion as id 2.
  user->SendPosition(motion, true, true, true);
  user->PlaySound("Jump", Fpt3(1, 2, 3), Fpt3(0, 0, 0));
  // One position sent by the server leaves one correction pending for this user.
  EXPECT_EQ(user->mPendingCorrections, 1);
  EXPECT_EQ(user->mViewRange, 50.0f);
  ASSERT_TRUE(PollUntil([&] { return own.Messages().size() == 3 && other.Count(2) == 1 && other.Count(9) == 1; }));
  PacketData viewRange = UserMessages::ViewRange(50.0f);
  EXPECT_EQ(own.Messages()[0], std::vector<uint8_t>(viewRange.mData.begin(), viewRange.mData.end()));
  EXPECT_EQ(own.Messages()[1][0], 1);
  EXPECT_EQ(own.Messages()[1][1], 2);
  // To the user itself the sound is sent as id 10, with 2D appended to its name, a closing zero
  // and no position. The other player gets id 9 for the same call.
  EXPECT_EQ(own.Messages()[2], std::vector<uint8_t>({10, 'J', 'u', 'm', 'p', '2', 'D', 0}));
  EXPECT_EQ(own.Count(2) + own.Count(9), 0u) << "nothing comes back to this user";
  for (const std::vector<uint8_t>& message : other.Messages())
  {
    // The flags are the last byte of a motion message. Comparing the whole byte also proves that
    // no other flag is set.
    if (message[0] == 2)
    {
      EXPECT_EQ(message.back(), UserMessages::eMovingFlag | UserMessages::eAliveFlag)
        << "a correction carries the player's movement flag but is not the user's own movement";
    }
  }
}

TEST_F(UserManagerTest, RoundOverMovesEveryPlayersRoundAndTellsEveryoneInGame)
{
  Start("Max Users=8\n");
  HeadlessClient& playing = Connected();
  User* user = InGame(31);
  HeadlessClient& waiting = Connected();
  Player& online = mUsers->AddPlayer(std::make_unique<Player>(31, 0));
  user->AttachPlayer(online);
  // This player has no user attached. The manager keeps players apart from users, so the end of a
  // round has to reach this one as well.
  Player& offline = mUsers->AddPlayer(std::make_unique<Player>(32, 0));
  online.mRoundStats.mNPCKills = 3;
  offline.mRoundStats.mNPCKills = 5;
  // An older result that must be replaced, not added to: afterwards the last round shows 5,
  // neither 9 nor 14.
  offline.mLastRoundStats.mNPCKills = 9;

  mUsers->RoundOver();
  EXPECT_EQ(online.mLastRoundStats.mNPCKills, 3);
  EXPECT_EQ(online.mRoundStats.mNPCKills, 0);
  EXPECT_EQ(offline.mLastRoundStats.mNPCKills, 5);
  EXPECT_EQ(offline.mRoundStats.mNPCKills, 0);
  PacketData notice = UserMessages::Console("Round over!");
  ASSERT_TRUE(PollUntil([&] { return playing.Count(4) == 1; }));
  EXPECT_EQ(playing.Messages().back(), HeadlessClient::Bytes(notice));
  EXPECT_TRUE(waiting.Messages().empty()) << "connections that have not logged in hear nothing";
}

TEST_F(UserManagerTest, FoodOfPlayersInGameSpoilsOnceAMinuteUpToItsCap)
{
  Start("Max Users=8\n");
  MaterialManager materials;
  // Spoilage finds its item data through this global, so it has to be set before the inventories
  // are filled and updated.
  gMaterials = &materials;
  auto addFood = [&](const char* name, float rate, float cap, const char* result) {
    auto* food = new UsableItemData();
    food->mName = food->mEditorName = name;
    // Despite its name, mSpoilageRateMin is the most that can spoil in one go: the loss is the
    // quantity times the rate, but no more than this value and no more than the stack.
    food->mSpoilageRate = rate;
    food->mSpoilageRateMin = cap;
    food->mSpoilageResult = result;
    materials.AddUsableItem(food);
    // A new item is appended to the table, so its index is the count after adding, less one.
    return ObjectID(eUsableItem, materials.GetUsableItemCount() - 1);
  };
  // Berries names Mush before Mush has been added, which works because the result is looked up by
  // name when the food spoils.
  ObjectID berries = addFood("Berries", 0.1f, 0.5f, "Mush");
  ObjectID mush = addFood("Mush", 0.0f, 0.0f, "");
  ObjectID salt = addFood("Salt", 0.0f, 0.0f, "");
  ObjectID bread = addFood("Bread", 0.5f, 3.0f, "Nothing Known");
  ObjectID crumbs = addFood("Crumbs", 2.0f, 3.0f, "");

  Connected();
  User* user = InGame(41);
  Player& online = mUsers->AddPlayer(std::make_unique<Player>(41, 0));
  user->AttachPlayer(online);
  Player& offline = mUsers->AddPlayer(std::make_unique<Player>(42, 0));
  for (Player* player : {&online, &offline})
  {
    // Expected losses after a minute: berries 10 x 0.1 = 1, cut to 0.5; salt nothing; bread 2 x
    // 0.5 = 1, below its cap; crumbs 0.2 x 2 = 0.4, cut to the 0.2 there is.
    player->ChangeInventory(berries, 10.0f);
    player->ChangeInventory(salt, 4.0f);
    player->ChangeInventory(bread, 2.0f);
    player->ChangeInventory(crumbs, 0.2f);
  }

  mUsers->UpdateSpoilage(59.5f);
  EXPECT_EQ(online.GetInventoryQuantity(berries), 10.0f) << "nothing spoils within the minute";
  // 59.5 and 0.5 add up to the full minute, so this call is the one that spoils.
  mUsers->UpdateSpoilage(0.5f);
  EXPECT_FLOAT_EQ(online.GetInventoryQuantity(berries), 9.5f) << "the cap of 0.5 holds the loss, not 10 x 0.1";
  // What is lost turns into the same quantity of the result.
  EXPECT_FLOAT_EQ(online.GetInventoryQuantity(mush), 0.5f);
  EXPECT_EQ(online.GetInventoryQuantity(salt), 4.0f) << "food without a rate keeps";
  EXPECT_FLOAT_EQ(online.GetInventoryQuantity(bread), 1.0f) << "half of 2 is below the cap of 3";
  EXPECT_EQ(online.GetInventoryQuantity(crumbs), 0.0f) << "a loss never exceeds what there is";
  // A result that no item bears is logged and yields nothing, but the bread is lost all the same.
  EXPECT_TRUE(mLog.Contains("Could not find object with name: Nothing Known"));
  EXPECT_EQ(offline.GetInventoryQuantity(berries), 10.0f) << "players not in game keep their food";
  EXPECT_EQ(offline.GetInventoryQuantity(mush), 0.0f);

  // If the timer had not started again, the total would be 90 seconds and the berries would fall
  // to 9.
  mUsers->UpdateSpoilage(30.0f);
  EXPECT_FLOAT_EQ(online.GetInventoryQuantity(berries), 9.5f) << "the timer started again";
  // The table is local to this test, so the global must not keep pointing at it. The checks above
  // are all EXPECT, which do not leave the test early.
  gMaterials = nullptr;
}

TEST_F(UserManagerTest, APlayerWhoLeavesStaysAtItsLastAcceptedPlaceAtRest)
{
  Start("Max Users=8\n");
  HeadlessClient& client = Connected();
  User* user = InGame(61);
  Player& player = mUsers->AddPlayer(std::make_unique<Player>(61, 0));
  user->AttachPlayer(player);
  // The last accepted place decides where the player is left, not the current position set on the
  // next line. It is kept one unit higher, so z goes from 30 to 31.
  player.mLastModelView.mPos = Fpt3(10, 20, 30);
  player.SetPosition(Fpt3(50, 60, 70)); // a move the server has not accepted
  player.mSpeed = Fpt3(1, 2, 3);
  // 3725.9 seconds are 1 hour, 2 minutes and 5.9 seconds; the log drops the seconds and pads the
  // minutes to two digits.
  player.mLifetimeStats.mTimePlayed = 3725.9;

  client.Disconnect();
  ASSERT_TRUE(PollUntil([&] { return mUsers->GetUserCount() == 0; }));
  EXPECT_EQ(player.GetPosition(), Fpt3(10, 20, 31));
  EXPECT_EQ(player.mSpeed, Fpt3(0, 0, 0));
  // The player stays with the manager after its user is gone, so its pointer to that user must be
  // cleared.
  EXPECT_EQ(player.mUser, nullptr);
  EXPECT_TRUE(mLog.Contains("User: user61 has played for a total of: 1h02m")) << mLog.Text();
}

// A player that leaves without moving from where the server put it at game start keeps that
// place, so that coming and going does not lift it (the client may hand the place back with a
// little float noise); one that moved is kept a unit above its last accepted place.
TEST_F(UserManagerTest, APlayerWhoLeavesWithoutMovingStaysWhereTheServerPutIt)
{
  Start("Max Users=8\n");
  // These fractions are exact in binary, so the places can be compared for equality after the
  // arithmetic.
  const Fpt3 kept(10.5f, 20.25f, 30.125f);
  struct Case
  {
    Fpt3 mAccepted;
    Fpt3 mLeftAt;
  };
  // Not moved at all; off by 0.004, which counts as not moved and goes back to the exact place;
  // and half a unit lower, which is a real move: z 30.125 becomes 29.625 and, one unit up, 30.625.
  const Case cases[] = {
    {kept, kept},
    {kept + Fpt3(0.004f, 0.0f, -0.004f), kept},
    {kept + Fpt3(0.0f, 0.0f, -0.5f), kept + Fpt3(0.0f, 0.0f, 0.5f)},
  };
  int32_t account = 62;
  for (const Case& c : cases)
  {
    // Players remain in the manager after leaving, so each case uses a new account number.
    Player& player = mUsers->AddPlayer(std::make_unique<Player>(account, 0));
    player.SetPosition(kept);
    player.mLastModelView = player.mModelView;
    HeadlessClient& client = Connected();
    User* user = InGame(account);
    user->AttachPlayer(player);
    // The game start must go out while the player still stands at the kept place. Only then is the
    // accepted place changed, as if the client had reported it.
    user->SendGameState(false);
    player.mLastModelView.mPos = c.mAccepted;

    client.Disconnect();
    ASSERT_TRUE(PollUntil([&] { return mUsers->GetUserCount() == 0; }));
    EXPECT_EQ(player.GetPosition(), c.mLeftAt) << "account " << account;
    ++account;
  }
}

// Within one step the players in game go first, then the users still loading: here a player dies
// of hunger before a user that has its shared files is sent the game start.
TEST_F(UserManagerTest, PlayersInGameStepBeforeTheUsersStillLoading)
{
  Start("Max Users=8\n");
  Connected();
  User* playing = InGame(81);
  Player& player = mUsers->AddPlayer(std::make_unique<Player>(81, 0));
  playing->AttachPlayer(player);
  Connected();
  // The newest connection is the last in the list. The raw pointer stays usable after
  // LoginAccepted, although the user then moves to another list.
  User* loading = mUsers->GetConnectedUsers().back().get();
  // A login done by hand: the fields are filled in first, because LoginAccepted works on a user
  // that already has its account and name.
  loading->mLoggedIn = true;
  loading->mAccountId = 82;
  loading->mName = "user82";
  mUsers->LoginAccepted(loading);
  // With the file list received, the next step sends this user the game start.
  loading->mFileListReceived = true;
  player.mHealth = -10.0f;

  mUsers->Calc(0.01f);
  std::string log = mLog.Text();
  size_t died = log.find("User: user81 died of starvation");
  size_t started = log.find("Sending game start packet to player: user82");
  // Both texts must be found before their offsets are compared. A missing start would give npos,
  // the largest value, and the order check would pass for nothing.
  ASSERT_NE(died, std::string::npos) << log;
  ASSERT_NE(started, std::string::npos) << log;
  EXPECT_LT(died, started);
}

TEST_F(UserManagerTest, ADisconnectInEveryLoginStateIsLoggedAndTellsTheOthersOnceLoggedIn)
{
  Start("Max Users=8\n");
  Connected();
  User* watcherUser = InGame(70);
  // Connected adds its client at the end of mClients, so this is the watcher as long as nobody
  // else has connected.
  HeadlessClient& watcher = *mClients.back();
  struct Case
  {
    const char* what;
    bool loggedIn;
    int32_t state;
  };
  // The first two cases share a state and differ only in the login, which is what decides whether
  // the others are told.
  const Case cases[] = {
    {"connected", false, User::eConnected},
    {"receiving files", true, User::eConnected},
    {"game start sent", true, User::eGameStartSent},
    {"loaded", true, User::eLoaded},
    {"choosing an avatar", true, User::eChoosingAvatar},
    {"in game", true, User::eInGame},
  };
  int32_t account = 71;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    HeadlessClient& client = Connected();
    User* user = mUsers->GetConnectedUsers().back().get();
    // A name of its own per case keeps the awaited log line from matching one left by an earlier
    // case. InGame gives the user another name, so it is read again just before the disconnect.
    user->mName = "leaver" + std::to_string(account);
    if (c.state == User::eInGame)
    {
      user = InGame(account);
      user->AttachPlayer(mUsers->AddPlayer(std::make_unique<Player>(account, 0)));
    }
    else if (c.loggedIn)
    {
      user->mLoggedIn = true;
      user->mAccountId = account;
      mUsers->LoginAccepted(user);
      // Set after LoginAccepted, so that the case's state is the one in force when the client
      // leaves.
      user->mState = c.state;
    }
    // The watcher has already heard of earlier leavers, so the count is taken before each
    // disconnect and must grow by exactly one.
    size_t told = watcher.Count(3, 3);
    std::string name = user->mName;
    client.Disconnect();
    ASSERT_TRUE(PollUntil([&] { return mLog.Contains("User Disconnected: " + name + "\n"); }));
    EXPECT_TRUE(mUsers->GetConnectedUsers().empty());
    EXPECT_TRUE(mUsers->GetLoadingUsers().empty());
    EXPECT_EQ(mUsers->GetUserCount(), 1u);
    if (c.loggedIn)
    {
      EXPECT_TRUE(PollUntil([&] { return watcher.Count(3, 3) == told + 1; }));
    }
    else
      EXPECT_EQ(watcher.Count(3, 3), told) << "nobody hears of a connection that never logged in";
    ++account;
  }
  EXPECT_EQ(mUsers->GetUserAt(0), watcherUser);
}

TEST_F(UserManagerTest, ByteBudgetRefillsAndCapsAtAFifthOfASecond)
{
  Start("Max Users=8\n");
  User user(*mUsers, 1000.0f);
  // Start, step time and result at 1000 bytes a second, where a fifth of a second is 200. 150 +
  // 100 stops at 200, -500 + 100 stays in debt at -400, and 0 + 1.5 is cut to 1.
  const std::tuple<int32_t, float, int32_t> steps[] = {
      {0, 0.1f, 100}, {150, 0.1f, 200}, {-500, 0.1f, -400}, {199, 0.0f, 199}, {0, 0.0015f, 1}};
  for (const auto& [start, dt, expected] : steps)
  {
    user.mByteBudget = start;
    user.Calc(dt);
    EXPECT_EQ(user.mByteBudget, expected) << start << " + " << dt;
  }
}

TEST_F(UserManagerTest, AdminNamesSplitAtCommasAndEmptyNamesNeverMatch)
{
  struct Case
  {
    const char* mSetting;
    std::vector<std::string> mNames;
  };
  // Names are put in lower case, but spaces are kept, so the last case gives " b". A trailing
  // comma adds an empty name, while an empty setting gives no names at all.
  const Case cases[] = {{"Alice,BOB", {"alice", "bob"}}, {"Alice,", {"alice", ""}}, {"", {}}, {"a, b", {"a", " b"}}};
  for (const Case& each : cases)
  {
    SettingsFile settings;
    mFolder.Write("admins.cfg", std::string("Server Admins=") + each.mSetting + "\n");
    ASSERT_TRUE(settings.LoadSettings(mFolder.File("admins.cfg")));
    UserManager users(settings, mFolder.File("unused/"), true);
    EXPECT_EQ(users.GetAdminNames(), each.mNames) << each.mSetting;
    User user(users, 0.0f);
    // In the second case the list holds an empty name, equal to that of a user not yet logged in,
    // so comparing names alone would make every such user an admin.
    EXPECT_FALSE(user.IsAdmin()) << "a user without a name is nobody's admin: " << each.mSetting;
    user.mName = "ALICE";
    // True for the first two cases only. The last one also has two names, but its first is a.
    EXPECT_EQ(user.IsAdmin(), each.mNames.size() == 2 && each.mNames[0] == "alice") << each.mSetting;
  }
}

TEST_F(UserManagerTest, ServerKeyPairIsKeptPrivateAndReused)
{
  Start("Max Users=8\n");
  std::string keyFile = mFolder.File("data/private/server.key");
  struct stat info{};
  ASSERT_EQ(::stat(keyFile.c_str(), &info), 0);
  // The mask drops the file type bits. 0600 lets the owner read and write and gives nobody else
  // access.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  PeerPublicKey first = mUsers->GetPublicKey();
  EXPECT_TRUE(IsValidPeerPublicKey(first));

  // The first manager is destroyed before the second is built on the same folder, so an equal key
  // can only have come from the file.
  mUsers.reset();
  mUsers = std::make_unique<UserManager>(mSettings, mFolder.File("data/private/"), false);
  ASSERT_EQ(mUsers->Init(), 0);
  EXPECT_EQ(mUsers->GetPublicKey(), first);
}

// True when the kernel answers a datagram to host:port with "port unreachable", that is when no
// socket is bound there.
bool NothingListensAt(const std::string& host, uint16_t port)
{
  int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  // 0.3 seconds. A bound socket may stay silent, and without a timeout the receive below would
  // then block forever.
  timeval wait{0, 300000};
  ::setsockopt(udp, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  bool refused = false;
  // Connecting a UDP socket sends nothing, but it makes the kernel report an unreachable port on
  // this socket; an unconnected one would not be told.
  if (::connect(udp, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::send(udp, "?", 1, 0) == 1)
  {
    char byte;
    // A timeout also returns below 0, with another errno, and counts as somebody listening. errno
    // is read here because the close that follows may change it.
    refused = ::recv(udp, &byte, 1, 0) < 0 && errno == ECONNREFUSED;
  }
  ::close(udp);
  return refused;
}

TEST_F(UserManagerTest, SinglePlayerServerListensOnLoopbackOnly)
{
  // Asks for every interface; a single-player server takes 127.0.0.1 all the same.
  mFolder.Write("Server.cfg", "Port=0\nServer Binding Address=0.0.0.0\n");
  ASSERT_TRUE(mSettings.LoadSettings(mFolder.File("Server.cfg")));
  mUsers = std::make_unique<UserManager>(mSettings, mFolder.File("data/private/"), true);
  ASSERT_EQ(mUsers->Init(), 0);
  // A single-player server starts without writing a key file.
  EXPECT_FALSE(std::filesystem::exists(mFolder.File("data/private/server.key")));
  EXPECT_TRUE(NothingListensAt("127.0.0.2", Port()));
  HeadlessClient& local = Connected();
  EXPECT_NE(local.GetConnection(), nullptr);
}

TEST_F(UserManagerTest, MultiplayerServerListensWhereTheSettingSays)
{
  mFolder.Write("Server.cfg", "Port=0\nServer Binding Address=0.0.0.0\nMax Users=4\n");
  ASSERT_TRUE(mSettings.LoadSettings(mFolder.File("Server.cfg")));
  mUsers = std::make_unique<UserManager>(mSettings, mFolder.File("data/private/"), false);
  ASSERT_EQ(mUsers->Init(), 0);
  EXPECT_FALSE(NothingListensAt("127.0.0.2", Port()));
}
