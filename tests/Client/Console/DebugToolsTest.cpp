/*
 * Checks the debug keys, which select a slot and change its values, and the debug overlay, which
 * puts the state of the player and the surrounding chunks into text. Key presses go through the
 * fixture's input, and the lines they write are read from the console's history. The overlay is
 * composed directly from a view filled in by hand and an octree, so no running game is needed.
 * Both tools keep state between calls, such as the selected slot, the increment and the speed
 * peak, so the order of the steps in a test matters.
 */
#include "ConsoleFixture.h"

#include "Client/Console/DebugInfo.h"
#include "Client/Console/DebugKeys.h"
#include "Client/World/VoxelOctree.h"
#include "Client/World/WorldMap.h"
#include "Support/VoxelFloor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class DebugToolsTest : public ConsoleFixture
{
protected:
  DebugToolsTest()
  {
    mKeys.BindKeys(mInput);
    mInfo.BindKeys(mInput);
  }
  // The console lines the presses wrote.
  std::vector<std::string> Press(const std::vector<std::string>& actions)
  {
    // Fires a press and a release for each action and returns what was added to the history since.
    // Both events must be taken by a subscriber, or the EXPECT names the action.
    size_t before = mConsole.History().size();
    for (const std::string& action : actions)
    {
      EXPECT_TRUE(Fire(action, eInputPress)) << action;
      EXPECT_TRUE(Fire(action, eInputRelease)) << action;
    }
    return {mConsole.History().begin() + long(before), mConsole.History().end()};
  }

  DebugKeys mKeys;
  DebugInfo mInfo;
};
} // namespace

TEST_F(DebugToolsTest, KeysChangeTheSelectedSlotAndSayWhatTheyDid)
{
  struct Case
  {
    std::vector<std::string> mActions;
    std::vector<std::string> mLines;
  };
  // The cases run on the same debug keys and build on each other. Slot 0 is selected at first, so
  // going back wraps to 9 and forward again to 0. The increment starts at 1 and moves by tens:
  // 0.1, 0.01, 0.1 and then 1 again, which is the step for x, y, z and the float. The int moves by
  // 1. DebugKeyDecimal prints the whole slot, and slot 1 is still all zero.
  const Case cases[] = {
    {{"DebugKeyDivide"}, {"Debug set 9"}},
    {{"DebugKeyMultiply"}, {"Debug set 0"}},
    {{"DebugKeyMinus", "DebugKeyMinus", "DebugKeyPlus"},
     {"Debug set 0 increment: 0.100", "Debug set 0 increment: 0.010", "Debug set 0 increment: 0.100"}},
    {{"DebugKeyPlus", "DebugKey4", "DebugKey6", "DebugKey6"},
     {"Debug set 0 increment: 1.000", "Debug set 0 Fpt.x value: -1.000", "Debug set 0 Fpt.x value: 0.000",
      "Debug set 0 Fpt.x value: 1.000"}},
    {{"DebugKey5", "DebugKey8", "DebugKey7", "DebugKey9", "DebugKey9"},
     {"Debug set 0 Fpt.y value: -1.000", "Debug set 0 Fpt.y value: 0.000", "Debug set 0 Fpt.z value: -1.000",
      "Debug set 0 Fpt.z value: 0.000", "Debug set 0 Fpt.z value: 1.000"}},
    {{"DebugKey1", "DebugKey1", "DebugKey3", "DebugKey2", "DebugKey0", "DebugKey0"},
     {"Debug set 0 int value: 1", "Debug set 0 int value: 2", "Debug set 0 int value: 1",
      "Debug set 0 Float value: 1.000", "Debug set 0 Float value: 0.000", "Debug set 0 Float value: -1.000"}},
    {{"DebugKeyDecimal"}, {"Debug set 0 i: 1 f: -1.000 x: 1.000 y: 0.000 z: 1.000"}},
    {{"DebugKeyMultiply", "DebugKeyDecimal"}, {"Debug set 1", "Debug set 1 i: 0 f: 0.000 x: 0.000 y: 0.000 z: 0.000"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Press(c.mActions), c.mLines) << c.mActions.front();
  Fpt3 vector = mKeys.GetFpt3(0);
  // Compared with a tolerance because the increment went down to 0.01 and back, which floats need
  // not do exactly.
  EXPECT_NEAR(vector.mX, 1.0f, 1e-5f);
  EXPECT_NEAR(vector.mY, 0.0f, 1e-5f);
  EXPECT_NEAR(vector.mZ, 1.0f, 1e-5f);
  // Called from C++, a slot past 9 gives a zero vector; a script gets an exception for it instead.
  EXPECT_EQ(mKeys.GetFpt3(10), Fpt3());
  // An action that is not one of the debug keys gives an empty text.
  EXPECT_EQ(mKeys.Apply("Move Forward"), "");
}

TEST_F(DebugToolsTest, TheOverlayTogglesOnEachPress)
{
  EXPECT_FALSE(mInfo.mShown);
  EXPECT_TRUE(Fire("Debug Info", eInputPress));
  // Only the press switches the overlay. If the held state or the release did so too, it would not
  // be shown after one full keystroke.
  EXPECT_TRUE(Fire("Debug Info", eInputHeld));
  EXPECT_TRUE(Fire("Debug Info", eInputRelease));
  EXPECT_TRUE(mInfo.mShown);
  Fire("Debug Info", eInputPress);
  EXPECT_FALSE(mInfo.mShown);
}

TEST_F(DebugToolsTest, TheOverlayReadsNoChunkOverAnUnloadedPlaceAndTheMapsGround)
{
  WorldMap map;
  // A map of a single column whose ground is 10 cells high, over an octree without any chunk.
  map.mColumnGridWidth = 1;
  map.mColumnGridHeight = 1;
  map.mColumnHeights = {10};
  VoxelOctree root(&map, 64);
  DebugInfoView view;
  view.mCamera = Fpt3(3.9f, -3.5f, 8.0f);
  view.mVerticalSpeed = -4.0f;
  view.mPing = 0.0125f;
  view.mColumnHeight = 10;
  // A cell is two units wide and is rounded down: 3.9 / 2 = 1.95 gives 1, and -3.5 / 2 = -1.75
  // gives -2, where cutting off the fraction would give -1.
  EXPECT_EQ(DebugInfo::CameraCell(view.mCamera), Ipt3(1, -2, 4));
  // The camera's cell is at height 4, below the ground at 10. The ping of 0.0125 is rounded to
  // three places. This call also lowers the speed peak to -4, which the end of the test relies on.
  std::string text = mInfo.Compose(view, root, 0.1f);
  EXPECT_EQ(text, "Ray Touching Ground: 0\n Spring Length: 0.000\nSlope: 0.000\nOn ground: 0\nCalculated Ping: 0.013"
                  "\nZ Speed Peak: -4.000\nZ Last Landing Impact: 0.000\nZ Last Collision Impact: 0.000"
                  "\nCurrent Chunk Info No chunk\nHighest Chunk 10\nCurrent Coords: 3.9 -3.5 8\nCorrected Voxel Read: 5")
    << "below the map's ground an unloaded cell reads as ground";
  // 30 / 2 puts the camera in cell 15, above the ground at 10.
  view.mCamera.mZ = 30.0f;
  EXPECT_NE(mInfo.Compose(view, root, 0.0f).find("Corrected Voxel Read: 0"), std::string::npos) << "above it, air";
  // The peak holds for two seconds after it was last lowered, then follows the speed.
  view.mVerticalSpeed = -1.0f;
  // 1.5 seconds after the peak was lowered it still holds, though the speed is now -1. The next
  // call brings it to 2.5 seconds and the peak follows.
  EXPECT_NE(mInfo.Compose(view, root, 1.5f).find("Z Speed Peak: -4.000"), std::string::npos);
  EXPECT_NE(mInfo.Compose(view, root, 1.0f).find("Z Speed Peak: -1.000"), std::string::npos);
}

// Four chunks side by side below height 0: the one holding cell (1, -2, -4) has itself and three
// neighbours (bits 12, 13, 15 and 16 of the 27-neighbour mask).
TEST_F(DebugToolsTest, TheChunkInfoComparesTheNeighboursTheServerHasWithThoseLoaded)
{
  VoxelOctree root(nullptr, 64);
  FillVoxelFloor(root, 16);
  const Ipt3 cell(1, -2, -4);
  const VoxelOcttreeBranch* leaf = root.FindLeaf(cell);
  ASSERT_NE(leaf, nullptr);
  struct Case
  {
    uint32_t mRequired;
    std::string mInfo;
  };
  // Bits 12, 13, 15 and 16 make 0x1B000. The text shows the required mask first and the loaded one
  // second. In the second case bit 14 is required as well, giving 0x1F000, but no such neighbour
  // is loaded, so the chunk should not be valid.
  const Case cases[] = {
    {0x1B000, "mValidDataNeighbors 0\nmRunNeighborCheck 1\nShould be valid: 1 0001b000 0001b000"},
    {0x1B000 | (1u << 14), "mValidDataNeighbors 0\nmRunNeighborCheck 1\nShould be valid: 0 0001f000 0001b000"},
  };
  for (const Case& c : cases)
  {
    // The mask is written straight into the chunk's data, taking the place of the one from the
    // server.
    leaf->mData->mNeighbourMask = c.mRequired;
    EXPECT_EQ(DebugInfo::ChunkInfo(root, cell), c.mInfo);
  }
  // A cell above the floor, where no chunk was made.
  EXPECT_EQ(DebugInfo::ChunkInfo(root, Ipt3(1, -2, 20)), "No chunk");
}
