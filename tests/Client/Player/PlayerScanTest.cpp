// What the player's scan names along the view: the first solid thing (water is looked through) as a
// material or a world object type with the content's name, and nothing when the ray meets nothing.
#include "Client/Objects/ClientCombatWorld.h"
#include "Client/Player/PlayerScan.h"
#include "Shared/Content/MaterialData.h"
#include "Shared/Content/MaterialManager.h"

namespace
{
class PlayerScanTest : public ClientCombatTest
{
protected:
  void SetUp() override
  {
    ClientCombatTest::SetUp();
    gMaterials = &mMaterials;
    for (uint32_t index = 0; index <= kGround; ++index)
    {
      // As a script declares it: the manager keeps a copy, the script lets go of its record.
      auto* material = new MaterialData();
      material->mName = index == kGround ? "Granite" : "Other";
      mMaterials.AddMaterial(material);
      material->Release();
    }
  }
  void TearDown() override
  {
    gMaterials = nullptr;
    ClientCombatTest::TearDown();
  }

  MaterialManager mMaterials;
};

TEST_F(PlayerScanTest, NamesTheGroundUnderTheWaterTheObjectInTheWayAndNothingInTheSky)
{
  // Down through the pond onto its bed.
  ScanTarget ground = PlayerScan::Scan(Fpt3(1.5f, 1.5f, 10.0f), Fpt3(0, 0, -1));
  EXPECT_EQ(ground.mKind, ScanTarget::eMaterial);
  EXPECT_EQ(ground.mIndex, kGround);
  EXPECT_EQ(ground.mName, "Granite");

  ASSERT_NE(Place("plain", Fpt3(-10, 10, 2)), nullptr);
  ScanTarget object = PlayerScan::Scan(Fpt3(-9.75f, 10.25f, 30.0f), Fpt3(0, 0, -1));
  EXPECT_EQ(object.mKind, ScanTarget::eWorldObject);
  EXPECT_EQ(object.mIndex, Type("plain"));
  EXPECT_EQ(object.mName, "plain");

  EXPECT_EQ(PlayerScan::Scan(Fpt3(1.5f, 1.5f, 10.0f), Fpt3(0, 0, 1)).mKind, ScanTarget::eNothing);
  // Out of reach.
  EXPECT_EQ(PlayerScan::Scan(Fpt3(1.5f, 1.5f, PlayerScan::kScanRange + 2.0f), Fpt3(0, 0, -1)).mKind,
            ScanTarget::eNothing);
}
} // namespace
