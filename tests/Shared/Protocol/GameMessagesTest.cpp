// The in-game messages the client reads: each decoder reads back what the server's encoder wrote,
// every shortened copy of a message is refused, and values out of range refuse the message.

#include "Shared/Protocol/CombatMessages.h"
#include "Shared/Protocol/GameMessages.h"
#include "Shared/Protocol/InteractMessages.h"
#include "Shared/Protocol/PlayerMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace GameMessagesTests
{

namespace
{
using namespace GameMessages;

// A reader of a message positioned after its id and sub-type (after the id for message 2).
PacketData Reader(const PacketData& message, uint32_t skip = 2)
{
  PacketData reader = message;
  reader.mPosition = skip;
  return reader;
}

struct DecodeCase
{
  const char* mName;
  std::function<PacketData()> mEncode;
  // Decodes, checks the fields when the decoder took the message, and returns its result.
  std::function<int(PacketData&)> mDecode;
  uint32_t mSkip = 2;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

WeaponObject Weapon()
{
  WeaponObject weapon;
  weapon.mTypeID.mID = 4;
  weapon.mInvID = 77;
  weapon.mAmmo = AmmoRef(2, 1);
  weapon.mAmmoCount = 12;
  weapon.mCondition = 0.75f;
  return weapon;
}

InventoryObject Item(float count)
{
  InventoryObject item(eProduct);
  item.mTypeID.mID = 9;
  item.mInvID = 31;
  item.mCount = count;
  return item;
}

const DecodeCase kCases[] = {
  {"user state",
   [] { return UserMessages::UserState(1234, 5, {Fpt3(1, 2, 3), Fpt3(10, 0, 0), 0.5f, -0.25f}, 7); },
   [](PacketData& r) {
     UserStatePacket s;
     int result = Decode(r, s);
     if (result == 0)
     {
       EXPECT_EQ(s.mClock, 1234);
       EXPECT_EQ(s.mUserId, 5);
       EXPECT_EQ(s.mMotion.mVelocity, Fpt3(10, 0, 0));
       EXPECT_FLOAT_EQ(s.mMotion.mPitch, -0.25f);
       EXPECT_EQ(s.mFlags, 7);
     }
     return result;
   },
   1},
  {"user joined",
   [] { return UserMessages::UserJoined(8, "Bea", true, 3); },
   [](PacketData& r) {
     UserEventHeader h;
     UserJoinedPacket j;
     int result = Decode(r, h) | Decode(r, j);
     if (result == 0)
     {
       EXPECT_EQ(h.mId, 8);
       EXPECT_EQ(j.mName, "Bea");
       EXPECT_TRUE(j.mJustJoined);
       EXPECT_EQ(j.mAvatar, 3);
     }
     return result;
   }},
  {"position correction",
   [] { return UserMessages::PositionCorrection({Fpt3(100, 200, 50), Fpt3(0, 0, -5), 1.0f, 0.1f}); },
   [](PacketData& r) {
     UserMessages::Motion m;
     int result = Decode(r, m);
     if (result == 0)
     {
       EXPECT_EQ(m.mPosition, Fpt3(100, 200, 50));
       EXPECT_FLOAT_EQ(m.mYaw, 1.0f);
     }
     return result;
   }},
  {"vitals",
   [] { return UserMessages::VitalsMessage({90, -1, 80, -0.5f, 70, 2, 60, 0}); },
   [](PacketData& r) {
     UserMessages::Vitals v;
     int result = Decode(r, v);
     if (result == 0)
     {
       EXPECT_FLOAT_EQ(v.mHealth, 90);
       EXPECT_FLOAT_EQ(v.mFoodRate, -0.5f);
       EXPECT_FLOAT_EQ(v.mBreath, 60);
     }
     return result;
   }},
  {"experience",
   [] { return UserMessages::Experience(12.5f, 3); },
   [](PacketData& r) {
     float experience = 0;
     int32_t level = 0;
     int result = DecodeExperience(r, experience, level);
     if (result == 0)
     {
       EXPECT_FLOAT_EQ(experience, 12.5f);
       EXPECT_EQ(level, 3);
     }
     return result;
   }},
  {"projectile fired",
   [] {
     return CombatMessages::Encode(
       CombatMessages::Shot{2, 99, {1, 0, 0, 0}, Fpt3(1, 1, 1), Fpt3(0, 50, 0), 0x00010002u, 6, 0.5f});
   },
   [](PacketData& r) {
     CombatMessages::Shot p;
     int result = CombatMessages::Decode(r, p);
     if (result == 0)
     {
       EXPECT_EQ(p.mSeed, 99);
       EXPECT_EQ(p.mAmmo, 0x00010002u);
       EXPECT_EQ(p.mShooter, 6);
       EXPECT_FLOAT_EQ(p.mCondition, 0.5f);
     }
     return result;
   }},
  {"strike on terrain",
   [] {
     CombatMessages::Swing s;
     s.mAttacker = 4, s.mHit = true, s.mKind = CombatMessages::eHitVoxel, s.mHitPoint = Fpt3(5, 5, 5);
     s.mVoxel = Ipt3(2, 2, 2), s.mVoxelValue = 12;
     return CombatMessages::Encode(s);
   },
   [](PacketData& r) {
     CombatMessages::Swing s;
     int result = CombatMessages::Decode(r, s);
     if (result == 0)
     {
       EXPECT_EQ(s.mKind, CombatMessages::eHitVoxel);
       EXPECT_EQ(s.mVoxelValue, 12);
     }
     return result;
   }},
  {"strike on an NPC",
   [] {
     CombatMessages::Swing s;
     s.mHit = true, s.mKind = CombatMessages::eHitNPC, s.mTarget = 40, s.mHitData = Fpt3(3, 0, 0);
     return CombatMessages::Encode(s);
   },
   [](PacketData& r) {
     CombatMessages::Swing s;
     int result = CombatMessages::Decode(r, s);
     if (result == 0)
     {
       EXPECT_EQ(s.mTarget, 40);
       EXPECT_EQ(s.mHitData, Fpt3(3, 0, 0));
     }
     return result;
   }},
  {"strike of a kind that tells no more",
   [] {
     CombatMessages::Swing s;
     s.mHit = true, s.mKind = 5, s.mHitPoint = Fpt3(1, 2, 3), s.mTarget = 40;
     return CombatMessages::Encode(s);
   },
   [](PacketData& r) {
     CombatMessages::Swing s;
     int result = CombatMessages::Decode(r, s);
     if (result == 0)
     {
       EXPECT_EQ(s.mKind, 5);
       EXPECT_EQ(s.mHitPoint, Fpt3(1, 2, 3));
       EXPECT_EQ(r.mPosition, r.Size()) << "nothing after the hit point";
     }
     return result;
   }},
  {"quest list",
   [] { return QuestList({{3, "Find water"}, {4, ""}}); },
   [](PacketData& r) {
     std::vector<QuestListEntry> quests;
     int result = Decode(r, quests);
     if (result == 0)
     {
       EXPECT_EQ(quests.size(), 2u);
       EXPECT_EQ(quests.empty() ? "" : quests[0].mName, "Find water");
     }
     return result;
   }},
  {"quest objective",
   [] { return Encode(QuestObjectivePacket{1, 2, 3}); },
   [](PacketData& r) {
     QuestObjectivePacket q;
     int result = Decode(r, q);
     if (result == 0)
     {
       EXPECT_EQ(q.mState, 3);
     }
     return result;
   }},
  {"request",
   [] { return InteractMessages::Request(InteractMessages::eTradeRequest, 55); },
   [](PacketData& r) {
     RequestPacket q;
     int result = Decode(r, q);
     if (result == 0)
     {
       EXPECT_EQ(q.mKind, 1);
       EXPECT_EQ(q.mUserId, 55);
     }
     return result;
   }},
  {"weapon item",
   [] { return PlayerMessages::WeaponItem(Weapon()); },
   [](PacketData& r) {
     WeaponObject w;
     int result = PlayerMessages::Decode(r, w);
     if (result == 0)
     {
       EXPECT_EQ(w.mTypeID.mID, 4u);
       EXPECT_EQ(w.mInvID, 77u);
       EXPECT_EQ(w.mAmmo, AmmoRef(2, 1));
       EXPECT_EQ(w.mAmmoCount, 12u);
     }
     return result;
   }},
  {"item",
   [] { return PlayerMessages::Item(Item(2.5f)); },
   [](PacketData& r) {
     InventoryObject i;
     int result = PlayerMessages::Decode(r, i);
     if (result == 0)
     {
       EXPECT_EQ(i.mTypeID, ObjectID(eProduct, 9));
       EXPECT_FLOAT_EQ(i.mCount, 2.5f);
     }
     return result;
   }},
  {"life state",
   [] { return PlayerMessages::LifeState(false, 5, 10, 2); },
   [](PacketData& r) {
     PlayerMessages::LifeStatePacket l;
     int result = PlayerMessages::Decode(r, l);
     if (result == 0)
     {
       EXPECT_FALSE(l.mAlive);
       EXPECT_FLOAT_EQ(l.mRespawnDelay, 10);
     }
     return result;
   }},
  {"spawn point",
   [] { return PlayerMessages::SpawnPoint(Fpt3(7, 8, 9)); },
   [](PacketData& r) {
     PlayerMessages::SpawnPointPacket s;
     int result = PlayerMessages::Decode(r, s);
     if (result == 0)
     {
       EXPECT_EQ(s.mPosition.value_or(Fpt3()), Fpt3(7, 8, 9));
     }
     return result;
   }},
};

class GameMessagesTest : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(GameMessagesTest, ReadsBackWhatWasWritten)
{
  PacketData reader = Reader(GetParam().mEncode(), GetParam().mSkip);
  EXPECT_EQ(GetParam().mDecode(reader), 0);
  EXPECT_FALSE(reader.IsBad());
}

TEST_P(GameMessagesTest, EveryShortenedCopyIsRefused)
{
  PacketData message = GetParam().mEncode();
  for (uint32_t size = GetParam().mSkip; size < message.Size(); ++size)
  {
    PacketData cut(message.mData.data(), size);
    cut.mPosition = GetParam().mSkip;
    EXPECT_EQ(GetParam().mDecode(cut), -1) << "cut to " << size << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Messages, GameMessagesTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) {
                           std::string name = info.param.mName;
                           for (char& c : name)
                             if (c == ' ')
                               c = '_';
                           return name;
                         });

TEST(GameMessages, NotFiniteValuesAreRefused)
{
  PacketData state = UserMessages::UserState(1, 2, {Fpt3(kNaN, 0, 0), Fpt3(), 0, 0}, 0);
  PacketData reader = Reader(state, 1);
  UserStatePacket read;
  EXPECT_EQ(Decode(reader, read), -1);

  CombatMessages::Swing swing;
  swing.mHit = true;
  swing.mKind = CombatMessages::eHitPlayer;
  swing.mHitData = Fpt3(0, std::numeric_limits<float>::infinity(), 0);
  PacketData swingReader = Reader(CombatMessages::Encode(swing));
  EXPECT_EQ(CombatMessages::Decode(swingReader, swing), -1);

  PacketData item = PlayerMessages::Item(Item(std::numeric_limits<float>::infinity()));
  PacketData itemReader = Reader(item);
  InventoryObject readItem;
  EXPECT_EQ(PlayerMessages::Decode(itemReader, readItem), -1);
}

TEST(GameMessages, ItemOfUnknownObjectTypeIsRefused)
{
  PacketData message = PlayerMessages::Item(Item(1.0f));
  message.mData[2 + 4] = 9; // the object type byte after the amount
  PacketData reader = Reader(message);
  InventoryObject read;
  EXPECT_EQ(PlayerMessages::Decode(reader, read), -1);
}

TEST(GameMessages, QuestListCountPastTheBytesIsRefusedBeforeAllocating)
{
  PacketData message = QuestList({});
  message.mData[2] = 0xFF;
  message.mData[3] = 0xFF;
  message.mData[4] = 0xFF;
  message.mData[5] = 0x7F;
  PacketData reader = Reader(message);
  std::vector<QuestListEntry> quests;
  EXPECT_EQ(Decode(reader, quests), -1);
  EXPECT_TRUE(quests.empty());
}

TEST(GameMessages, StrikeWithoutHitEndsAfterTheFlag)
{
  CombatMessages::Swing strike;
  strike.mAttacker = 3;
  PacketData message = CombatMessages::Encode(strike);
  EXPECT_EQ(message.Size(), 2u + 4 + 4 + 12 + 12 + 1);
}
} // namespace

} // namespace GameMessagesTests
