// The default world: the terrain materials, the two regions that a new world is built from and
// the avatar a new player takes.
// Region 0 is the middle of the map (the lake basin), region 1 the rest (the hills). Each place
// takes the sub-region of the nearest sub-region seed; a sub-region's depth chances (cell
// heights, highest first) say how likely it is at each height. Rock and topsoil entries are
// picked by terrain noise from 0 to 1.5: the first entry whose weight exceeds the noise wins.
// Over one place the noise strays little from a value of its sub-region's own, so a wide range
// of one rock would fill whole hillsides with it: Stone, which the first quest asks for, takes
// every range but narrow bands between its entries, and the other rocks run through it in those
// bands as thin strata and veins. So Stone is the common rock a few cells under every place where
// players start.

// The terrain texture file of a name: Textures/Terrain/<name>.dds beside its <name>_Normal.dds.
string TerrainTexture(const string &in name)
{
  return "Textures\\Terrain\\" + name + ".dds";
}

void AddMaterial(const string &in name, const string &in texture, int miningLevel, bool soil, float price,
                 const string &in description)
{
  MaterialData m;
  m.mName = name;
  m.mEditorName = name;
  m.mTopTexture = TerrainTexture(texture);
  m.mSideTexture = TerrainTexture(texture);
  m.mBottomTexture = TerrainTexture(texture);
  m.mMiningLevel = miningLevel;
  m.mSoil = soil;
  m.mBasePrice = price;
  m.mDescription = description;
  // Hits on soil kick up dirt, on rock chip stone; air and water have no set.
  m.mImpactSet = soil ? "Dirt" : miningLevel > 0 ? "Stone" : "";
  gMaterials.AddMaterial(m);
}

// Voxel values 1 to 4 are water levels, so ids 1 to 3 are taken by levels that are never items
// (mined water of any level is material 4) and ground materials start at 5. New materials go last,
// so that saved worlds keep theirs. What a vendor charges for a unit (it pays half): four stones
// make a block of the base mod worth 2.
void AddMaterials()
{
  AddMaterial("Air", "Sky", 0, false, 0, "");
  AddMaterial("Water Level 1", "Water", 0, false, 0, "");
  AddMaterial("Water Level 2", "Water", 0, false, 0, "");
  AddMaterial("Water Level 3", "Water", 0, false, 0, "");
  AddMaterial("Water", "Water", 0, false, 0.05, "Clear water.");
  AddMaterial("Stone", "Stone", 2, false, 0.4,
              "Plain grey rock, the commonest rock under the soil: dig down a few steps anywhere to reach it.");
  AddMaterial("Granite", "Granite", 3, false, 0.6, "Hard speckled rock of the hills.");
  AddMaterial("Limestone", "Limestone", 2, false, 0.5, "Pale rock under the basin.");
  AddMaterial("Sandstone", "Sandstone", 1, false, 0.4, "Soft layered rock.");
  AddMaterial("Basalt", "Basalt", 4, false, 0.8, "Dark rock from deep down.");
  AddMaterial("Dirt", "Dirt", 0, true, 0.1, "Brown earth.");
  AddMaterial("Grass", "Grass", 0, true, 0.1, "Earth held together by roots.");
  AddMaterial("Sand", "Sand", 0, true, 0.2, "Fine sand from the water's edge.");
  AddMaterial("Clay", "Clay", 0, true, 0.2, "Heavy wet clay.");
  AddMaterial("Mud", "Mud", 0, true, 0.1, "Soft mud.");
  AddMaterial("Gravel", "Gravel", 1, true, 0.2, "Loose stones.");

  MaterialData coal;
  coal.mName = "Coal";
  coal.mEditorName = "Coal";
  coal.mTopTexture = TerrainTexture("Coal");
  coal.mSideTexture = TerrainTexture("Coal");
  coal.mBottomTexture = TerrainTexture("Coal");
  coal.mMiningLevel = 2;
  coal.mImpactSet = "Stone";
  coal.mFuelValue = 12;
  coal.mFuelQuality = 60;
  coal.mExperienceGain = 0.5;
  coal.mBasePrice = 1.5;
  coal.mDescription = "Black rock that burns.";
  gMaterials.AddMaterial(coal);

  AddMaterial("Sparse Grass", "SparseGrass", 0, true, 0.1, "Thin grass over stony earth.");
}

// The regions belong to the server's world map; the client only needs the materials.
#if SERVER
SubRegionData@ SubRegion(const string &in soil, const string &in riverbed)
{
  SubRegionData sub;
  sub.mSoilName = soil;
  sub.mRiverbedName = riverbed;
  return sub;
}

void AddBasin()
{
  RegionData basin;

  SubRegionData@ meadow = SubRegion("Dirt", "Sand");
  meadow.mTopsoil.Add("Grass", 1.5);
  meadow.mRock.Add("Stone", 0.2);
  meadow.mRock.Add("Coal", 0.22);
  meadow.mRock.Add("Stone", 0.4);
  meadow.mRock.Add("Limestone", 0.42);
  meadow.mRock.Add("Stone", 1.5);
  meadow.mDepthChance.Add(20, 1.0);
  meadow.mDepthChance.Add(-60, 0.3);
  basin.AddSubRegion(meadow);

  SubRegionData@ wetland = SubRegion("Clay", "Mud");
  wetland.mTopsoil.Add("Grass", 0.35);
  wetland.mTopsoil.Add("Mud", 1.5);
  wetland.mRock.Add("Stone", 0.3);
  wetland.mRock.Add("Sandstone", 0.32);
  wetland.mRock.Add("Stone", 1.5);
  wetland.mDepthChance.Add(10, 0.6);
  wetland.mDepthChance.Add(-20, 1.0);
  basin.AddSubRegion(wetland);

  gWorldMap.AddRegion(basin);
}

void AddHills()
{
  RegionData hills;

  SubRegionData@ highland = SubRegion("Dirt", "Gravel");
  highland.mTopsoil.Add("Grass", 1.5);
  highland.mRock.Add("Stone", 0.2);
  highland.mRock.Add("Coal", 0.22);
  highland.mRock.Add("Stone", 0.4);
  highland.mRock.Add("Granite", 0.42);
  highland.mRock.Add("Stone", 1.5);
  highland.mDepthChance.Add(30, 1.0);
  highland.mDepthChance.Add(-40, 0.5);
  hills.AddSubRegion(highland);

  SubRegionData@ scree = SubRegion("Gravel", "Gravel");
  scree.mTopsoil.Add("Sparse Grass", 0.5);
  scree.mTopsoil.Add("Gravel", 1.5);
  scree.mRock.Add("Stone", 0.4);
  scree.mRock.Add("Granite", 0.42);
  scree.mRock.Add("Stone", 1.5);
  scree.mDepthChance.Add(30, 1.0);
  scree.mDepthChance.Add(0, 0.2);
  hills.AddSubRegion(scree);

  // Never near the surface: only far below the hills, out of reach of the soil's nearest seeds.
  SubRegionData@ deep = SubRegion("Stone", "");
  deep.mRock.Add("Coal", 0.05);
  deep.mRock.Add("Basalt", 1.5);
  deep.mDepthChance.Add(-80, 0.0);
  deep.mDepthChance.Add(-160, 1.0);
  hills.AddSubRegion(deep);

  gWorldMap.AddRegion(hills);
}
#endif

// How the settler holds a weapon model in its right hand: the models are made in centimetres
// (30 to a unit), the barrel or blade along +x and up along +z; in the hand's frame they point
// out of the fist along the arm, the grip (at `grip`, centimetres) in the palm.
void AddHeldWeapon(AvatarData@ avatar, const string &in pose, Fpt3 grip)
{
  const float scale = 1.0f / 30.0f;
  WeaponAttachment held;
  held.mName = pose;
  held.mOffset.mRight = Fpt3(0, -scale, 0);
  held.mOffset.mUp = Fpt3(-scale, 0, 0);
  held.mOffset.mForward = Fpt3(0, 0, -scale); // the avatar turns this row over
  held.mOffset.mPos = Fpt3(0, -0.2 + grip.mX * scale, -grip.mZ * scale);
  avatar.AddWeaponAttachment(held);
}

// The avatar a new player chooses; its model, with the clips the avatar plays, comes with the
// default content.
void AddAvatars()
{
  AvatarData settler;
  settler.mName = "Settler";
  settler.mFileName = "Models\\Settler.tkel";
  AddHeldWeapon(settler, "Pistol", Fpt3(-3, 0, 8));
  AddHeldWeapon(settler, "Knife", Fpt3(-4, 0, 0));
  gNPCs.AddAvatar(settler);
}

int InstallScript()
{
  AddMaterials();
  AddAvatars();
#if SERVER
  AddBasin();
  AddHills();
#endif
  return 0;
}
