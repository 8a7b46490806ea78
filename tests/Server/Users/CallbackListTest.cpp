#include "Server/Users/CallbackList.h"

#include <gtest/gtest.h>

using Entries = std::vector<int>;

TEST(CallbackListTest, RemovalMovesTheLastEntryIntoThePlace)
{
  CallbackList<int> list;
  for (int entry : {1, 2, 3, 4})
    list.Add(entry);
  list.Remove(2);
  EXPECT_EQ(list.Entries(), Entries({1, 4, 3}));
  list.Remove(9);
  EXPECT_EQ(list.Entries(), Entries({1, 4, 3}));
}

TEST(CallbackListTest, ChangesDuringARunWaitForTheLastUnlock)
{
  CallbackList<int> list;
  for (int entry : {1, 2, 3})
    list.Add(entry);
  list.Lock();
  list.Lock(); // a nested run
  list.Remove(1);
  list.Add(5);
  list.Add(6);
  list.Remove(6); // added during the same run: removed when the run ends
  list.Remove(7); // matches nothing and is dropped
  list.Unlock();
  EXPECT_EQ(list.Entries(), Entries({1, 2, 3})) << "the outer run still holds the list";
  EXPECT_TRUE(list.IsLocked());
  list.Unlock();
  EXPECT_FALSE(list.IsLocked());
  // {1,2,3,5,6}: 1 is replaced by 6, which is examined next and removed too, leaving 5 first.
  EXPECT_EQ(list.Entries(), Entries({5, 2, 3}));

  list.Unlock(); // an unbalanced unlock changes nothing
  list.Add(8);
  EXPECT_EQ(list.Entries(), Entries({5, 2, 3, 8}));
}

TEST(CallbackListTest, EachPendingRemovalTakesOneEntry)
{
  CallbackList<int> list;
  for (int entry : {4, 4, 4})
    list.Add(entry);
  list.Lock();
  list.Remove(4);
  list.Remove(4);
  list.Unlock();
  EXPECT_EQ(list.Entries(), Entries({4}));
}
