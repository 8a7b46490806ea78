// Every ground material of the default content as the software renderer draws it with its lighter
// profile at 640 x 360 in the morning light. The fixed world is continued with the default content
// and a first-spawn gift of each material; the player flies above the meadow and places a block
// of each in the air, as a player places material (the client's own place message), one block
// every 16 units along the meadow. A camera 6 units above each block's top looks down on it: the
// middle of the frame shows that material alone. There its mean colour lies near the material's
// own and its detail (the mean brightness step between neighbouring pixels) stays above a floor
// that textures of one flat colour never reach. The middles of all the frames, side by side,
// match their reference.
#include "FixedWorld.h"
#include "Support/PictureCompare.h"
#include "TerrainGame.h"

#include "Client/Console/Console.h"
#include "Client/Gui/GUIManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Sky/Skydome.h"
#include "Client/World/VoxelOctree.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Protocol/ClientMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace TerrainMaterialsPictureGameTests
{

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr float kMorning = 0.3f;

// The middle of a frame that is measured and kept, and how the kept middles are laid out.
constexpr uint32_t kCrop = 96;
constexpr uint32_t kColumns = 5;

// A block's size (the place message's edit size: half its width in units) and where the blocks
// stand: centres on the box grid of that size, in the air above the meadow.
constexpr float kEditSize = 4.0f;
constexpr int32_t kFirstX = -100;
constexpr int32_t kSpacing = 16;
constexpr int32_t kRowY = -36;
constexpr int32_t kRowZ = 52;
constexpr float kEyeAboveTop = 6.0f;

// A material's expected look: its mean colour in the middle of its frame within kColourTolerance
// per channel, and the least detail there (about half of what its painted texture shows; one
// flat colour shows none).
struct Expected
{
  const char* mName;
  int mRed;
  int mGreen;
  int mBlue;
  double mLeastDetail;
};

constexpr int kColourTolerance = 24;

// Every ground material of the default world (water is drawn by the water's own renderer).
constexpr Expected kMaterials[] = {
  {"Stone", 143, 147, 156, 3.0},
  {"Granite", 169, 158, 163, 10.0},
  {"Limestone", 229, 230, 211, 2.5},
  {"Sandstone", 232, 177, 121, 4.0},
  {"Basalt", 61, 63, 75, 2.5},
  {"Dirt", 139, 103, 71, 2.5},
  {"Grass", 92, 137, 52, 7.0},
  {"Sand", 250, 239, 184, 5.0},
  {"Clay", 172, 101, 75, 0.7},
  {"Mud", 84, 64, 47, 0.8},
  {"Gravel", 154, 148, 143, 4.0},
  {"Coal", 66, 66, 68, 2.5},
  {"Sparse Grass", 122, 116, 65, 5.5},
};

// The default content with the avatar, and a first-spawn gift of every material above, enough
// for a block of each.
std::string Content()
{
  std::string gifts;
  for (const Expected& material : kMaterials)
    gifts += std::string("  user.AddMaterial(\"") + material.mName + "\", 10000.0f);\n";
  return FixtureScripts::kScout + "#if SERVER\nint FirstSpawn(User@ user)\n{\n" + gifts +
         "  return 0;\n}\n#endif\n\nint InstallScript()\n{\n  AddScout();\n#if SERVER\n"
         "  gUsers.AddFirstSpawnScript(FirstSpawn);\n#endif\n  return 0;\n}\n";
}

Ipt3 BlockCentre(size_t index)
{
  return Ipt3(kFirstX + kSpacing * int32_t(index), kRowY, kRowZ);
}

uint32_t VoxelAt(Ipt3 position)
{
  return gVoxelOctree->GetVoxel(position);
}

// The first air cell above the block's centre: where its top face lies.
int32_t TopOf(Ipt3 centre)
{
  int32_t z = centre.mZ;
  while (VoxelAt(Ipt3(centre.mX, centre.mY, z)) != 0 && z < centre.mZ + 16)
    ++z;
  return z;
}

FixedWorld::Place Above(Ipt3 centre)
{
  const Fpt3 top(float(centre.mX), float(centre.mY), float(TopOf(centre)));
  return {"block", top + Fpt3(0.0f, 0.0f, kEyeAboveTop), top};
}

void Hold(const FixedWorld::Place& place)
{
  // Straight down would leave the camera's yaw undefined.
  TerrainGame::PlaceCamera(place.mEye, place.mTarget - place.mEye + Fpt3(0.001f, 0.0f, 0.0f));
  if (gSkydome)
  {
    gSkydome->SetTimeOfDay(kMorning);
    gSkydome->SetCloudClock(100.0f);
  }
}

// Whether the render chunk that holds the point has merged its regions' meshes since they
// last changed.
bool RenderChunkMerged(Fpt3 point)
{
  const VoxelOcttreeBranch* chunk = FixedWorld::RenderChunkAt(point);
  return chunk != nullptr && chunk->mMesh != nullptr && !chunk->mRebuildMesh && !chunk->mRebuildBelow;
}

// The flying player is held at the eye above the block (every frame, so that neither a drift over
// a long frame nor a correction of the server moves it away) and, once the server has it there,
// sends the place message a player's box fill sends.
testing::AssertionResult PlaceBlock(SinglePlayerHarness& game, Ipt3 centre, int32_t material)
{
  const size_t before = game.SentMessages().size();
  const Fpt3 eye(float(centre.mX), float(centre.mY), float(centre.mZ) + kEditSize + kEyeAboveTop);
  const FixedWorld::Place above{"block", eye, eye - Fpt3(0.0f, 0.0f, 1.0f)};
  Hold(above);
  const Fpt3 feet = gLocalPlayer->mPosition;
  if (!game.RunUntil([&] {
        Hold(above);
        return TerrainGame::PositionSent(game, feet, before);
      }))
  {
    const Fpt3 now = gLocalPlayer->mPosition;
    return testing::AssertionFailure() << "the place above the block does not reach the server: held at " << feet.mX
                                       << " " << feet.mY << " " << feet.mZ << ", the feet now at " << now.mX << " "
                                       << now.mY << " " << now.mZ << "\n"
                                       << game.Home().Read("Vostrel.log");
  }
  MineVoxelsPacket place;
  place.mMaterial = material;
  place.mShape = 0;
  place.mSize = kEditSize;
  place.mOrigin = centre;
  gLocalPlayer->mSend(Encode(ePlaceVoxels, place));
  if (!game.RunUntil([&] { return VoxelAt(centre) == uint32_t(material); }))
  {
    std::string console;
    for (const std::string& line : gConsole->History())
      console += line + "\n";
    return testing::AssertionFailure() << "the block is not placed; the console says:\n" << console;
  }
  return testing::AssertionSuccess();
}

// The mean colour and the detail (mean brightness step to the right and downward neighbours) of
// the picture's middle square.
struct Measure
{
  double mRed = 0.0;
  double mGreen = 0.0;
  double mBlue = 0.0;
  double mDetail = 0.0;
};

double Brightness(const Picture& picture, uint32_t x, uint32_t y)
{
  const uint8_t* p = &picture.mRgba[(size_t(y) * picture.mWidth + x) * 4];
  return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

Measure MeasureMiddle(const Picture& picture)
{
  const uint32_t left = (picture.mWidth - kCrop) / 2, top = (picture.mHeight - kCrop) / 2;
  Measure measure;
  for (uint32_t y = top; y < top + kCrop; ++y)
    for (uint32_t x = left; x < left + kCrop; ++x)
    {
      const uint8_t* p = &picture.mRgba[(size_t(y) * picture.mWidth + x) * 4];
      measure.mRed += p[0];
      measure.mGreen += p[1];
      measure.mBlue += p[2];
      const double here = Brightness(picture, x, y);
      measure.mDetail += 0.5 * (std::abs(here - Brightness(picture, x + 1, y)) + std::abs(here - Brightness(picture, x, y + 1)));
    }
  const double count = double(kCrop) * kCrop;
  measure.mRed /= count;
  measure.mGreen /= count;
  measure.mBlue /= count;
  measure.mDetail /= count;
  return measure;
}

// Copies the picture's middle square into the sheet's tile of that index.
void PutTile(const Picture& picture, size_t index, Picture& sheet)
{
  const uint32_t left = (picture.mWidth - kCrop) / 2, top = (picture.mHeight - kCrop) / 2;
  const uint32_t tileX = uint32_t(index % kColumns) * kCrop, tileY = uint32_t(index / kColumns) * kCrop;
  for (uint32_t y = 0; y < kCrop; ++y)
    for (uint32_t x = 0; x < kCrop; ++x)
      for (int c = 0; c < 4; ++c)
        sheet.mRgba[((size_t(tileY + y) * sheet.mWidth) + tileX + x) * 4 + c] =
          picture.mRgba[((size_t(top + y) * picture.mWidth) + left + x) * 4 + c];
}

// Whether the middle square lies inside the block's top face as the camera sees it.
bool MiddleOnTheTop(const FixedWorld::Place& place)
{
  const float half = kEditSize - 1.0f;
  for (float dx : {-half, half})
    for (float dy : {-half, half})
    {
      uint32_t x = 0, y = 0;
      if (!TerrainGame::ProjectToFrame(place.mTarget + Fpt3(dx, dy, 0.0f), kWidth, kHeight, x, y))
        return false;
      const bool cornerInCropBand =
        std::abs(int(x) - kWidth / 2) < int(kCrop / 2) || std::abs(int(y) - kHeight / 2) < int(kCrop / 2);
      if (cornerInCropBand)
        return false;
    }
  return true;
}
} // namespace

TEST(TerrainMaterialsPictureGameTest, EachGroundMaterialShowsItsColourAndDetailAsItsReference)
{
  SinglePlayerHarness game;
  FixedWorld::Stage(game);
  ServerTestWorld::WriteContent(game.Home().Path(), Content());
  TerrainGame::WriteSettings(game, {{"Screen Width", std::to_string(kWidth)},
                                    {"Screen Height", std::to_string(kHeight)},
                                    {"Full Quality On Software Renderer", "False"}});
  ASSERT_EQ(game.Initialize(), 0);
  FixedWorld::Continue();
  ASSERT_TRUE(game.RunUntilInGame()) << game.Home().Read("Vostrel.log");
  ASSERT_TRUE(TerrainGame::Fly(game));
  std::vector<int32_t> ids;
  for (const Expected& material : kMaterials)
  {
    const MaterialData* data = gMaterials->FindMaterial(material.mName);
    ASSERT_NE(data, nullptr) << material.mName;
    ids.push_back(data->mIndex);
  }
  ASSERT_TRUE(game.RunUntil([&] {
    for (int32_t id : ids)
      if (gLocalPlayer->mInventory.GetItemAmount(ObjectID(eMaterial, uint32_t(id))) <= 0.0f)
        return false;
    return true;
  })) << "the gift arrives";
  for (size_t i = 0; i < ids.size(); ++i)
    ASSERT_TRUE(PlaceBlock(game, BlockCentre(i), ids[i])) << kMaterials[i].mName;

  gGUIManager->mVisible = false;
  const size_t rows = (std::size(kMaterials) + kColumns - 1) / kColumns;
  Picture sheet;
  sheet.mWidth = kColumns * kCrop;
  sheet.mHeight = uint32_t(rows) * kCrop;
  sheet.mRgba.assign(size_t(sheet.mWidth) * sheet.mHeight * 4, 255);
  for (size_t i = 0; i < std::size(kMaterials); ++i)
  {
    const Expected& expected = kMaterials[i];
    SCOPED_TRACE(expected.mName);
    const FixedWorld::Place place = Above(BlockCentre(i));
    Hold(place);
    ASSERT_TRUE(FixedWorld::RunUntilMeshed(game, place, kStateWait * 3)) << game.Home().Read("Vostrel.log");
    ASSERT_TRUE(game.RunUntil([&] { return RenderChunkMerged(place.mTarget); }));
    ASSERT_TRUE(TerrainGame::RunUntilDrawnWhole(game, [&] { Hold(place); }));
    const Picture picture = TerrainGame::DrawAndRead(game, [&] { Hold(place); });
    ASSERT_EQ(picture.mWidth, uint32_t(kWidth));
    EXPECT_TRUE(MiddleOnTheTop(place));
    const Measure measure = MeasureMiddle(picture);
    EXPECT_NEAR(measure.mRed, expected.mRed, kColourTolerance);
    EXPECT_NEAR(measure.mGreen, expected.mGreen, kColourTolerance);
    EXPECT_NEAR(measure.mBlue, expected.mBlue, kColourTolerance);
    EXPECT_GE(measure.mDetail, expected.mLeastDetail);
    PutTile(picture, i, sheet);
  }
  ExpectPictureMatches(sheet, "TerrainMaterials.png");
}

} // namespace TerrainMaterialsPictureGameTests
