// A crafting mod: terrain materials (air declared last), products, food, a little ammunition,
// a weapon, armor, and recipes that name all of them and one thing nobody declared.

void InstallMaterials()
{
  MaterialData m;
  m.mName = "Stone";
  m.mEditorName = "stone";
  m.mTopTexture = "Rock";
  m.mSideTexture = "Rock";
  m.mBottomTexture = "Rock Under";
  m.mMiningLevel = 2;
  m.mExperienceGain = 0.25;
  m.mDescription = "Hard grey rock.";
  gMaterials.AddMaterial(m);

  m.mName = "Dirt";
  m.mEditorName = "Dirt";
  m.mTopTexture = "Grass";
  m.mSideTexture = "Dirt Side";
  m.mBottomTexture = "Dirt";
  m.mNoiseFactor = 0.75;
  m.mSoil = true;
  m.mMiningLevel = -1;
  m.mFuelQuality = 40;
  gMaterials.AddMaterial(m);

  m.mName = "Air";
  m.mEditorName = "Air";
  m.mTopTexture = "Sky";
  m.mSideTexture = "Sky";
  m.mBottomTexture = "Sky";
  gMaterials.AddMaterial(m);

  m.mName = "Coal";
  m.mEditorName = "Coal";
  m.mFuelValue = 12.5;
  m.mFuelQuality = 63.6;
  m.mExperienceGain = 1.5;
  m.mDescription = "Burns hot.";
  gMaterials.AddMaterial(m);
}

void InstallProducts()
{
  ProductData p;
  p.mName = "Plank";
  p.mEditorName = "Plank";
  p.mFuelValue = 2;
  p.mFuelQuality = 10.4;
  p.mDescription = "Cut wood.";
  gMaterials.AddProduct(p);

  p.mName = "Iron Bar";
  p.mEditorName = "Iron Bar";
  p.mFuelQuality = 99;
  gMaterials.AddProduct(p);

  // Also a usable item of the same key below: the usable item wins.
  p.mName = "Berry Paste";
  p.mEditorName = "Berries";
  gMaterials.AddProduct(p);
}

void InstallFood()
{
  UsableItemData u;
  u.mName = "Berries";
  u.mEditorName = "BERRIES";
  u.AddEffect(eFood, 2, 10);
  u.AddEffect(eHealth, 0.4, 3);
  u.mSpoilageRate = 0.015;
  u.mDescription = "Sweet.";
  gMaterials.AddUsableItem(u);

  u.mName = "Odd Mushroom";
  u.mEditorName = "Mushroom";
  u.AddEffect(EffectType(7), 1, 1);
  u.AddEffect(eEndurance, -3, 2.5);
  gMaterials.AddUsableItem(u);
}

void InstallGear()
{
  AmmoSubType fmj;
  fmj.mName = "Full Metal Jacket";
  fmj.mEditorName = "FMJ";
  gWeapons.AddAmmoSubType(fmj);
  AmmoSubType hp;
  hp.mName = "Hollow Point";
  hp.mEditorName = "HP";
  gWeapons.AddAmmoSubType(hp);

  AmmoData nine;
  nine.mName = "9mm";
  nine.mEditorName = "9mm";
  nine.AddSubType("FMJ");
  nine.AddSubType("HP");
  gWeapons.AddAmmo(nine);

  WeaponData axe;
  axe.mName = "Axe";
  axe.mEditorName = "Axe";
  axe.AddAttack(MeleeAttack());
  gWeapons.AddWeapon(axe);

  ArmorData vest;
  vest.mName = "Vest";
  vest.mEditorName = "Vest";
  gArmors.AddArmor(vest);
}

void InstallRecipes()
{
  RecipeData r;
  r.mName = "Smelt Iron";
  r.mType = "Furnace";
  r.mHeat = 1200;
  r.mRequiresFuel = true;
  r.AddInput("stone", 4);
  r.AddInput("Unobtainium", 1);
  r.AddRequired("COAL", 0.5);
  r.AddOutput("Iron Bar", 1);
  r.AddOutput("Berries", 2);
  gMaterials.AddRecipe(r);

  r.mName = "Load Nines";
  r.mIsIntegralRecipe = false;
  r.AddInput("iron bar", 0.1);
  r.AddInputBullet("9mm", "FMJ", 5);
  r.AddOutputBullet("9mm", "HP", 10);
  r.AddOutputBullet("9mm", "Tracer", 10);
  r.AddOutputBullet("10mm", "FMJ", 10);
  gMaterials.AddRecipe(r);

  r.mName = "Forge";
  r.mIsIntegralRecipe = false;
  r.AddInputWeapon("Axe", 1);
  r.AddOutputWeapon("AXE", 2);
  r.AddOutputWeapon("Sword", 1);
  r.AddInputArmor("Helmet", 1);
  r.AddOutputArmor("vest", 1);
  r.AddInputObject("Crate", 1);
  r.AddOutputObject("Workbench", 1);
  gMaterials.AddRecipe(r);
}

// After AddMaterial a script's record reads as new; after AddUsableItem it keeps its names.
bool AddResetsTheRecords()
{
  MaterialData m;
  m.mName = "Sand";
  m.mEditorName = "Sand";
  m.mNoiseFactor = 0.1;
  m.mExperienceGain = 3;
  m.mSoil = true;
  gMaterials.AddMaterial(m);
  bool material = m.mName == "" && m.mEditorName == "" && m.mNoiseFactor == 0.5 && m.mExperienceGain == 0.1f &&
                  !m.mSoil && m.mTopTexture == "";

  ProductData p;
  p.mName = "Nail";
  p.mEditorName = "Nail";
  p.mBasePrice = 7;
  gMaterials.AddProduct(p);
  bool product = p.mName == "" && p.mEditorName == "" && p.mBasePrice == 1;

  UsableItemData u;
  u.mName = "Jerky";
  u.mEditorName = "Jerky";
  u.mDescription = "Dry.";
  u.mSpoilageResult = "Dust";
  u.mWeight = 0.2;
  u.mBasePrice = 4;
  u.AddEffect(eFood, 1, 1);
  gMaterials.AddUsableItem(u);
  bool item = u.mName == "Jerky" && u.mEditorName == "Jerky" && u.mDescription == "" && u.mSpoilageResult == "" &&
              u.mWeight == 1 && u.mBasePrice == 1 && u.mSpoilageRate == 0;

  RecipeData r;
  r.mName = "Nails";
  r.mTime = 5;
  r.mMaxTech = 3;
  r.mRequiresFuel = true;
  r.AddOutputArmor("vest", 1);
  gMaterials.AddRecipe(r);
  bool recipe = r.mName == "" && r.mTime == 60 && r.mMaxTech == 2147483647 && !r.mRequiresFuel &&
                !r.mIsIntegralRecipe && r.mSize == 1;
  return material && product && item && recipe;
}

// The script view of the manager: look-ups, unknown names as 4294967295 and stored records.
bool ScriptLookups()
{
  MaterialData@ air = gMaterials.GetMaterial(0);
  MaterialData@ none = gMaterials.GetMaterial(99);
  return gMaterials.GetMaterialID("AIR") == 0 && gMaterials.GetMaterialID("Granite") == 4294967295 &&
         gMaterials.GetProductID("plank") == 0 && gMaterials.GetUsableItemID("mushroom") == 1 &&
         gMaterials.GetRecipeID("LOAD NINES") == 1 && air !is null && air.mName == "Air" && none is null &&
         gMaterials.RecipeMakes(0, ObjectID(eProduct, 1)) && !gMaterials.RecipeMakes(0, ObjectID(eMaterial, 2));
}
