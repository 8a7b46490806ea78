// The game's own content that every world shares: its weapons and their ammunition, its products,
// food, armour and recipes, its creatures and factions, its placed objects and its first quest
// (both sides, in the same order, so that both count them alike), what a new player starts with,
// the trader's stall beside a new player and the creatures kept near players (the server's), and
// its sounds and music (the client's). The build makes the files: each model is
// "Models\<name>.tkel", each sound "Sounds\<name>.wav", the music "Music\<name>.ogg". Sounds
// whose name ends in "2D" (and the interface's and the quests' own) play without a place in the
// world; the others play where they happen and fade out between their near and far distance
// (world units).

// A pistol firing 9 mm rounds from a magazine of 12, and a knife.
void AddWeapons()
{
  AmmoSubType ball;
  ball.mName = "Ball";
  ball.mEditorName = "9mm Ball";
  ball.mDamage = 30;
  gWeapons.AddAmmoSubType(ball);

  AmmoData rounds;
  rounds.mName = "9mm Rounds";
  rounds.mEditorName = "9mm";
  rounds.mBulletWeight = 0.008;
  rounds.mPowderWeight = 0.0004;
  rounds.mCaseWeight = 0.004;
  rounds.mBasePrice = 0.5;
  rounds.AddSubType("9mm Ball");
  gWeapons.AddAmmo(rounds);

  ProjectileAttack shot;
  shot.mAttackTime = 0.25;
  shot.mAttackSound = "Pistol Shot";
  shot.mEnduranceFired = 1;
  shot.mProjectileSpeed = 360;
  shot.mSpread = 0.01;
  shot.mRecoil = 0.3;
  Magazine magazine;
  magazine.mAmmoEditorName = "9mm";
  magazine.mClipSize = 12;
  magazine.mReloadTime = 1.5;
  magazine.mReloadSound2D = "Ammobox Pickup2D";
  WeaponData pistol;
  pistol.mName = "Pistol";
  pistol.mEditorName = "Pistol";
  pistol.mType = "Pistol";
  pistol.mInfo = "A plain 9 mm pistol.";
  pistol.mWeaponModel = "Models\\Pistol.tkel";
  pistol.mWeaponAnimation = "Pistol";
  pistol.mWeight = 0.9;
  pistol.mBasePrice = 120;
  pistol.mDurability = 0.001;
  pistol.AddAttack(shot);
  pistol.AddMagazine(magazine);
#if CLIENT
  pistol.SetFireEffect(@MuzzleFlash);
#endif
  gWeapons.AddWeapon(pistol);

  MeleeAttack stab;
  stab.mAttackTime = 0.6;
  stab.mAttackSound = "Knife Swing";
  stab.mEnduranceFired = 3;
  stab.mAttackDamage = DamageData(25, 5);
  stab.mAttackRange = 3;
  WeaponData knife;
  knife.mName = "Knife";
  knife.mEditorName = "Knife";
  knife.mType = "Knife";
  knife.mInfo = "A sharp knife for butchering and for close fights.";
  knife.mWeaponModel = "Models\\Knife.tkel";
  knife.mWeaponAnimation = "Knife";
  knife.mWeight = 0.3;
  knife.mBasePrice = 20;
  knife.mDurability = 0.01;
  knife.AddAttack(stab);
  gWeapons.AddWeapon(knife);

  // A pickaxe digs what a bare hand cannot: rock up to mining level 3 (granite, not basalt).
  MeleeAttack swing;
  swing.mAttackTime = 0.8;
  swing.mAttackSound = "Knife Swing";
  swing.mEnduranceFired = 4;
  swing.mAttackDamage = DamageData(10, 15);
  swing.mAttackRange = 3;
  WeaponData pickaxe;
  pickaxe.mName = "Pickaxe";
  pickaxe.mEditorName = "Pickaxe";
  pickaxe.mType = "Pickaxe";
  pickaxe.mInfo = "Digs stone and ore.";
  pickaxe.mWeaponModel = "Models\\Pickaxe.tkel";
  pickaxe.mWeaponAnimation = "Knife"; // held like the knife
  pickaxe.mWeight = 2.5;
  pickaxe.mBasePrice = 35;
  pickaxe.mDurability = 0.002;
  pickaxe.AddTrait("Mining", 3, 1.0);
  pickaxe.AddAttack(swing);
  gWeapons.AddWeapon(pickaxe);
}

// What hands and the furnace make of the world's materials, what creatures give, and money.
void AddProduct(const string &in name, const string &in category, float price, const string &in description)
{
  ProductData product;
  product.mName = name;
  product.mEditorName = name;
  product.mCategory = category;
  product.mBasePrice = price;
  product.mDescription = description;
  gMaterials.AddProduct(product);
}

void AddProducts()
{
  AddProduct("Stone Blocks", "Building", 2, "Stone cut into blocks that stack.");
  AddProduct("Brick", "Building", 3, "Clay fired hard in a furnace.");
  AddProduct("Glass", "Building", 5, "Sand melted clear in a furnace.");
  AddProduct("Quicklime", "Building", 4, "Burnt limestone, for mortar.");
  AddProduct("Hide", "Animal", 3, "The raw skin of a creature.");
  AddProduct("Leather", "Animal", 6, "Hide worked soft and tough.");
  // What vendors pay with and take; a unit is worth 1. Last, so that the products before it keep
  // their places in saved worlds.
  AddProduct("Money", "Money", 1, "Coins, the vendors' currency.");
}

// Food: a bite restores food over the effect's time (and cooked meat a little health).
void AddFood()
{
  UsableItemData raw;
  raw.mName = "Raw Meat";
  raw.mEditorName = "Raw Meat";
  raw.mDescription = "Meat from a creature. Better cooked.";
  raw.mBasePrice = 2;
  raw.mWeight = 0.5;
  raw.mSpoilageRate = 0.01;
  raw.mSpoilageRateMin = 0.005;
  raw.AddEffect(eFood, 1, 10);
  gMaterials.AddUsableItem(raw);

  UsableItemData cooked;
  cooked.mName = "Cooked Meat";
  cooked.mEditorName = "Cooked Meat";
  cooked.mDescription = "Meat cooked in a furnace: filling, and it heals a little.";
  cooked.mBasePrice = 5;
  cooked.mWeight = 0.4;
  cooked.mSpoilageRate = 0.002;
  cooked.mSpoilageRateMin = 0.001;
  cooked.AddEffect(eFood, 3, 10);
  cooked.AddEffect(eHealth, 1, 10);
  gMaterials.AddUsableItem(cooked);
}

// Slot 1 is the upper body, 4 the feet; layer 0 is worn over everything.
void AddArmorPiece(const string &in name, uint slot, float piercing, float blunt, float weight, float price)
{
  ArmorData armor;
  armor.mName = name;
  armor.mEditorName = name;
  armor.mSlot = slot;
  armor.mLayer = 0;
  armor.mPiercingResistance = piercing;
  armor.mBluntResistance = blunt;
  armor.mEncumbrance = 0.05;
  armor.mWeight = weight;
  armor.mBasePrice = price;
  armor.mDurability = 0.002;
  gArmors.AddArmor(armor);
}

void AddArmor()
{
  AddArmorPiece("Leather Jacket", 1, 5, 10, 2, 40);
  AddArmorPiece("Leather Boots", 4, 2, 5, 1, 20);
}

// A hand recipe has no type; a furnace's names the furnace's smelter class and needs its heat.
RecipeData@ NewRecipe(const string &in name, const string &in category, const string &in machine, float heat,
                      float seconds)
{
  RecipeData recipe;
  recipe.mName = name;
  recipe.mCategory = category;
  recipe.mType = machine;
  recipe.mHeat = heat;
  recipe.mRequiresFuel = heat > 0;
  recipe.mTime = seconds;
  return recipe;
}

void AddRecipes()
{
  RecipeData@ blocks = NewRecipe("Stone Blocks", "Basic Building", "", 0, 10);
  blocks.AddInput("Stone", 4);
  blocks.AddOutput("Stone Blocks", 1);
  gMaterials.AddRecipe(blocks);

  RecipeData@ leather = NewRecipe("Leather", "Tools", "", 0, 20);
  leather.AddInput("Hide", 2);
  leather.AddOutput("Leather", 1);
  gMaterials.AddRecipe(leather);

  RecipeData@ jacket = NewRecipe("Leather Jacket", "Tools", "", 0, 30);
  jacket.AddInput("Leather", 3);
  jacket.AddOutputArmor("Leather Jacket", 1);
  gMaterials.AddRecipe(jacket);

  RecipeData@ boots = NewRecipe("Leather Boots", "Tools", "", 0, 20);
  boots.AddInput("Leather", 2);
  boots.AddOutputArmor("Leather Boots", 1);
  gMaterials.AddRecipe(boots);

  RecipeData@ pickaxe = NewRecipe("Pickaxe", "Tools", "", 0, 30);
  pickaxe.AddInput("Stone Blocks", 2);
  pickaxe.AddInput("Leather", 1);
  pickaxe.AddOutputWeapon("Pickaxe", 1);
  gMaterials.AddRecipe(pickaxe);

  RecipeData@ brick = NewRecipe("Brick", "Building", "Furnace", 20, 30);
  brick.AddInput("Clay", 2);
  brick.AddOutput("Brick", 2);
  gMaterials.AddRecipe(brick);

  RecipeData@ glass = NewRecipe("Glass", "Building", "Furnace", 30, 40);
  glass.AddInput("Sand", 2);
  glass.AddOutput("Glass", 1);
  gMaterials.AddRecipe(glass);

  RecipeData@ lime = NewRecipe("Quicklime", "Building", "Furnace", 25, 40);
  lime.AddInput("Limestone", 2);
  lime.AddOutput("Quicklime", 1);
  gMaterials.AddRecipe(lime);

  RecipeData@ meat = NewRecipe("Cooked Meat", "Food", "Furnace", 5, 20);
  meat.AddInput("Raw Meat", 1);
  meat.AddOutput("Cooked Meat", 1);
  gMaterials.AddRecipe(meat);
}

// Players are a faction of their own; the wildlife runs from a player who comes close and gives
// meat and hide.
void AddCreatures()
{
  Faction players;
  players.mName = "Player";
  gNPCs.AddFaction(players);

  Faction wildlife;
  wildlife.mName = "Wildlife";
  wildlife.AddReaction("Player", 1, 0, 0, 0);
  gNPCs.AddFaction(wildlife);

  NPCData wuson;
  wuson.mName = "Wuson";
  wuson.mEditorName = "Wuson";
  wuson.mDescription = "A shy grazer of the meadows.";
  wuson.mModelName = "Models\\Wuson.tkel";
  wuson.mFactionName = "Wildlife";
  wuson.mRunningSoundName = "Running";
  wuson.mWalkingSoundName = "Running";
  wuson.mHurtSoundName = "Impact Flesh";
  wuson.mMeatName = "Raw Meat";
  wuson.mMeatAmount = 2;
  wuson.mSkinName = "Hide";
  wuson.mSkinAmount = 1;
  wuson.mHP = 60;
  wuson.mSpeed = 30;
  wuson.mExperienceGained = 25;
  wuson.mSightRange = 200;
  wuson.mFearRangeMin = 20;
  wuson.mFearRangeMax = 40;
  gNPCs.AddNPC(wuson);
}

// A placed object type of the made models: NewObjectType("Crate", "Models\\Crate.tkel", eContainer).
ObjectData@ NewObjectType(const string &in name, const string &in model, ObjectClass objectClass)
{
  ObjectData data;
  data.mName = name;
  data.mEditorName = name;
  data.mModelName = model;
  data.mObjectClass = objectClass;
  data.mCategory = "Base";
  data.mMinScale = 1;
  data.mMedScale = 1;
  data.mMaxScale = 1;
  return data;
}

// A lamp burns while its power network gives it kLampPower watts: the server draws the power and
// sets the lamp's state (1 lit, 0 dark), the client lights it by that state.
const float kLampPower = 60;

class Lamp
{
  ObjectRef@ mSelf;
#if SERVER
  void Initilize(ObjectRef@ self)
  {
    @mSelf = self;
    gObjects.AddPowerDraw(PowerFunction(this.Power));
  }

  void Power()
  {
    Object@ lamp = mSelf.GetObject();
    if (lamp is null)
      return;
    uint state = lamp.DrawPower(kLampPower) ? 1 : 0;
    if (lamp.mState == state)
      return;
    lamp.mState = state;
    lamp.UpdateTimestamp();
  }
#endif
#if CLIENT
  Light@ mLight;

  void Initilize(ObjectRef@ self)
  {
    @mSelf = self;
    @mLight = Light();
    mLight.mOwner = self;
    mLight.mOffset = Fpt3(0, 3.6, 0); // just below the head
    mLight.mIntensity = 1.5;
    mLight.SetDistance(30, 0.01);
    if (self.GetObject().mState == 1)
      mLight.Enable();
  }

  void StateChange(uint state)
  {
    if (state == 1)
      mLight.Enable();
    else
      mLight.Disable();
  }
#endif
}

#if SERVER
// Armour types are known to scripts only through what makes them: the index of the armour that
// the named recipe makes, or -1.
const uint kMostArmorTypes = 256;

int ArmorMadeBy(const string &in recipeName)
{
  int recipe = int(gMaterials.GetRecipeID(recipeName));
  if (recipe < 0)
    return -1;
  for (uint armor = 0; armor < kMostArmorTypes; ++armor)
    if (gMaterials.RecipeMakes(uint(recipe), ObjectID(eArmor, armor)))
      return int(armor);
  return -1;
}

void StockArmor(ObjectArray@ stock, const string &in name, uint count)
{
  int armor = ArmorMadeBy(name);
  if (armor >= 0)
    stock.AddArmor(uint(armor), 1.0, count);
}
#endif

// A trader's stall sells what a settler needs from its stock, which it keeps while the server
// runs; using it opens the trade window. Placed objects have no price of their own, so it sells
// none of them.
class TradingStall
{
#if SERVER
  Vendor@ mStock;

  void Initilize(ObjectRef@ self)
  {
    @mStock = Vendor();
    mStock.mVendorInventory.AddWeapon(uint(gWeapons.GetWeaponID("Pickaxe")), 1.0, 2);
    mStock.mVendorInventory.AddAmmo(AmmoRef(uint16(gWeapons.GetAmmoID("9mm")), 0), 120);
    mStock.mVendorInventory.AddInventory(ObjectID(eUsableItem, gMaterials.GetUsableItemID("Cooked Meat")), 10);
    StockArmor(mStock.mVendorInventory, "Leather Jacket", 2);
    StockArmor(mStock.mVendorInventory, "Leather Boots", 2);
  }

  void Interact(User@ user)
  {
    user.OpenVendor(mStock);
  }
#endif
}

// A crate to store things in, a furnace that smelts with fuel, a generator that turns fuel into
// power, a battery that stores it, a lamp that uses it and a trader's stall.
void AddObjects()
{
  ObjectData@ crate = NewObjectType("Crate", "Models\\Crate.tkel", eContainer);
  crate.mDescription = "A wooden crate to keep things in.";
  crate.mHP = 100;
  crate.mContextText = "Open";
  gObjects.AddObjectData(crate);
  // What a player throws out of the inventory lands in a crate.
  gObjects.SetDefaultAmmoObject("Crate");

  ObjectData@ furnace = NewObjectType("Furnace", "Models\\Furnace.tkel", eFurnace);
  furnace.mDescription = "Smelts ore and bakes with the heat of burning fuel.";
  furnace.mHP = 300;
  furnace.mSmelterClass = "Furnace";
  furnace.mCapacityRecipe = 50;
  furnace.mCapacityFuel = 50;
  furnace.mFuelUsage = 1;
  furnace.mContextText = "Use";
  gObjects.AddObjectData(furnace);

  ObjectData@ generator = NewObjectType("Generator", "Models\\Generator.tkel", eGenerator);
  generator.mDescription = "Burns fuel to power what is wired to it.";
  generator.mHP = 200;
  generator.mCapacityFuel = 50;
  generator.mPowerMax = 2000;
  generator.mFuelUsage = 0.05;
  generator.mIdleFuelUsage = 0.01;
  generator.mPowerSource = true;
  generator.mContextText = "Use";
  gObjects.AddObjectData(generator);

  ObjectData@ battery = NewObjectType("Battery", "Models\\Battery.tkel", eBattery);
  battery.mDescription = "Stores the power of a network to give it back when the generator stops.";
  battery.mHP = 100;
  battery.mCapacityFuel = 500000; // joules
  battery.mPowerMax = 500;
  battery.mPowerSource = true;
  battery.mPowerSink = true;
  gObjects.AddObjectData(battery);

  ObjectData@ lamp = NewObjectType("Lamp", "Models\\Lamp.tkel", eNormal);
  lamp.mDescription = "Lights its surroundings while it has power.";
  lamp.mHP = 50;
  lamp.mPowerSink = true;
  lamp.SetObjectClass("base", "Lamp");
  gObjects.AddObjectData(lamp);

  ObjectData@ stall = NewObjectType("Trading Stall", "Models\\Stall.tkel", eNormal);
  stall.mDescription = "A trader's stall: pickaxes, rounds, food and leather armour for sale.";
  stall.mHP = 500;
  stall.mContextText = "Trade";
  stall.SetObjectClass("base", "TradingStall");
  gObjects.AddObjectData(stall);
}

#if SERVER
// What a new player starts with: a pickaxe, the pistol with rounds for it, and the knife.
int GiveStartItems(User@ user)
{
  user.AddWeapon("Pickaxe", 1.0, 1);
  user.AddWeapon("Pistol", 1.0, 1);
  user.AddAmmo("9mm", "9mm Ball", 48);
  user.AddWeapon("Knife", 1.0, 1);
  return 0;
}

// A new player finds a trader's stall standing on the ground a few steps away, on the side of
// the world's middle: a player may start by the world's edge, and a stall beyond it would fall.
const float kStallDistance = 8;

int PlaceStall(User@ user)
{
  if (user.mPlayer is null)
    return 0;
  Fpt3 start = user.mPlayer.mModelView.mPos;
  float middle = (gWorldMap.GetWorldBoundsMin().mX + gWorldMap.GetWorldBoundsMax().mX) * 0.5;
  Fpt3 spot = start + Fpt3(start.mX < middle ? kStallDistance : -kStallDistance, 0, 0);
  int ground = 0;
  if (!gVoxelTree.FindHighestVoxel(int(spot.mX), int(spot.mY), ground))
    return 0;
  Object@ stall = gObjects.CreateObject(gObjects.GetObjectTypeID("Trading Stall"));
  Matrix place = stall.mModelView;
  place.mPos = Fpt3(spot.mX, spot.mY, ground + 1);
  stall.mModelView = place;
  gObjects.NewObject(stall);
  return 0;
}

// Every few seconds each living player with fewer than kCreaturesNear living creatures within
// kCreatureRange gets one more, out of sight range of a glance (kSpawnNearest to kSpawnFarthest
// away); no more than kMostCreatures live at once.
const uint kCreaturesNear = 3;
const float kCreatureRange = 250;
const float kSpawnNearest = 40;
const float kSpawnFarthest = 120;
const uint kMostCreatures = 48;
const float kCreaturePeriod = 2;

ObjectRefArray gCreatures;

uint LivingCreatures(Fpt3 around, float range)
{
  uint count = 0;
  for (uint i = 0; i < gCreatures.GetCount(); ++i)
  {
    NPC@ creature = gCreatures.GetObjectRef(i).GetNPC();
    if (creature !is null && creature.mAlive && (creature.mModelView.mPos - around).Scaler() <= range)
      ++count;
  }
  return count;
}

void SpawnCreatureNear(Fpt3 around)
{
  Fpt3 spot;
  if (!gNPCs.FindSpawnNear(around, kSpawnNearest, kSpawnFarthest, spot))
    return;
  NPC@ creature = gNPCs.CreateNPC(gNPCs.GetNPCTypeID("Wuson"));
  if (creature is null)
    return;
  Matrix place = creature.mModelView;
  place.mPos = spot;
  creature.mModelView = place;
  gNPCs.FinalizeNPC(creature);
  gCreatures.AddNPC(creature);
}

int KeepCreaturesNearPlayers()
{
  gCreatures.Validate();
  for (uint u = 0; u < gUsers.GetUserCount(); ++u)
  {
    User@ user = gUsers.GetUserAt(u);
    if (user is null || user.mPlayer is null || !user.mPlayer.mAlive)
      continue;
    Fpt3 home = user.mPlayer.mModelView.mPos;
    if (LivingCreatures(home, kCreatureRange) < kCreaturesNear && LivingCreatures(home, 1e9) < kMostCreatures)
      SpawnCreatureNear(home);
  }
  return 0;
}

// The first quest greets a new player, then asks for stone blocks cut by hand.
int FirstStepsStarted(User@ user, Quest@ quest)
{
  quest.SetQuestState(eActive);
  quest.PlaySound("Quest Game Start");
  quest.DisplayObjective(0);
  quest.mPlayer.AddCraftingCallback(FirstStepsCrafted, quest, 0);
  return 0;
}

int FirstStepsCrafted(User@ user, Quest@ quest, uint recipe, float amount, uint value)
{
  if (recipe != gMaterials.GetRecipeID("Stone Blocks"))
    return 0;
  quest.CompleteObjective(0);
  quest.PlaySound("Quest Objective Complete");
  quest.SetQuestState(eCompleted);
  quest.mPlayer.RemoveCraftingCallback(FirstStepsCrafted, quest, 0);
  return 0;
}
#endif

void AddQuests()
{
  QuestData quest;
  quest.mName = "First Steps";
  quest.mEditorName = "First Steps";
  quest.mDescription = "Settle in: dig down through the soil with your pickaxe to the grey stone below it, then cut four stones into a block by hand (Crafting).";
  quest.mGameStart = true;
  QuestObjectiveData blocks;
  blocks.mID = 0;
  blocks.mObjective = "Cut stone into blocks (Crafting).";
  quest.AddObjective(blocks);
#if SERVER
  quest.SetStartedScript(FirstStepsStarted);
#endif
  gQuests.NewQuest(quest);
}

#if CLIENT
void AddSound(const string &in name, bool flat, float volume, float nearDistance, float farDistance)
{
  SoundFile sound;
  sound.mSoundName = name;
  sound.mFileName = "Sounds\\" + name + ".wav";
  sound.mVolume = volume;
  sound.m2D = flat;
  sound.mMinDist = nearDistance;
  sound.mMaxDist = farDistance;
  gSound.AddSound(sound);
}

void AddInterfaceSound(const string &in name, float volume)
{
  AddSound(name, true, volume, 1, 10000);
}

void AddWorldSound(const string &in name, float volume, float nearDistance, float farDistance)
{
  AddSound(name, false, volume, nearDistance, farDistance);
}

void AddSounds()
{
  AddInterfaceSound("Advanced Edit Pick Off2D", 0.5);
  AddInterfaceSound("Advanced Edit Pick On2D", 0.5);
  AddInterfaceSound("Ammobox Pickup2D", 0.7);
  AddInterfaceSound("ArmorEquip2D", 0.6);
  AddInterfaceSound("ArmorRemove2D", 0.6);
  AddInterfaceSound("Brake2D", 0.6);
  AddInterfaceSound("Button Click2D", 0.6);
  AddInterfaceSound("Console Chat Click", 0.5);
  AddInterfaceSound("Console Click", 0.4);
  AddInterfaceSound("Crafting Complete2D", 0.7);
  AddInterfaceSound("Death Tumble2D", 0.8);
  AddInterfaceSound("Death2D", 0.8);
  AddInterfaceSound("Drop2D", 0.7);
  AddInterfaceSound("Flashlight Off2D", 0.5);
  AddInterfaceSound("Flashlight On2D", 0.5);
  AddInterfaceSound("Grapple2D", 0.7);
  AddInterfaceSound("Gun Fire Failure2D", 0.6);
  AddInterfaceSound("Jump2D", 0.5);
  AddInterfaceSound("Landing2D", 0.6);
  AddInterfaceSound("Material Mining Failure2D", 0.6);
  AddInterfaceSound("Material Mining2D", 0.7);
  AddInterfaceSound("Material Place2D", 0.7);
  AddInterfaceSound("Quest Objective Complete", 0.8);
  AddInterfaceSound("Running2D", 0.5);
  AddInterfaceSound("UnderWater2D", 0.5);
  AddInterfaceSound("WaterWalking2D", 0.5);
  AddInterfaceSound("WeaponSwap2D", 0.6);
  AddInterfaceSound("Wind2D", 0.4);

  AddWorldSound("Ammobox Pickup", 0.7, 4, 100);
  AddWorldSound("ArmorEquip", 0.6, 2, 100);
  AddWorldSound("ArmorRemove", 0.6, 2, 100);
  AddWorldSound("Crafting Complete", 0.6, 4, 100);
  AddWorldSound("Death", 0.8, 4, 300);
  AddWorldSound("Drop", 0.7, 4, 200);
  AddWorldSound("Eating", 0.6, 2, 60);
  AddWorldSound("Explosion", 1.0, 20, 2000);
  AddWorldSound("Hurt", 0.8, 4, 200);
  AddWorldSound("Impact Dirt", 0.7, 4, 300);
  AddWorldSound("Impact Flesh", 0.8, 4, 300);
  AddWorldSound("Impact Metal", 0.7, 4, 400);
  AddWorldSound("Impact Stone", 0.7, 4, 300);
  AddWorldSound("Impact Wood", 0.7, 4, 300);
  AddWorldSound("Jump", 0.5, 4, 150);
  AddWorldSound("Knife Swing", 0.6, 2, 100);
  AddWorldSound("Material Mining", 0.7, 4, 200);
  AddWorldSound("Material Place", 0.7, 4, 200);
  AddWorldSound("Ocean", 0.5, 20, 2000);
  AddWorldSound("Pistol Shot", 1.0, 10, 1500);
  AddWorldSound("Running", 0.5, 4, 200);

  // The first quest's greeting, shown with its words while it plays.
  SoundFile voice;
  voice.mSoundName = "Quest Game Start";
  voice.mFileName = "Sounds\\Quest Game Start.wav";
  voice.mSubtitle = "Welcome, settler. Dig in, build a shelter and keep the lights on.";
  voice.m2D = true;
  gSound.AddSound(voice);
}

void AddMusic()
{
  MusicFile game;
  game.mFilename = "Music\\Game.ogg";
  game.mVolume = 0.8;
  gMusic.AddMusic(game);
  MusicFile death;
  death.mFilename = "Music\\Death.ogg";
  gMusic.AddDeathMusic(death);
}
#endif

#if CLIENT
// What a hit (a bullet's or a blade's) sounds and looks like on each kind of surface; "Flesh" is
// the players' and creatures'. Each look is a one-shot burst of particles: the client lets it go
// once its last particle has faded. The world's z axis points up; a settler is about 6 units tall.
void AddImpactSet(const string &in kind, ImpactFunction@ look)
{
  ImpactSet set;
  set.mImpactSetName = kind;
  set.mBulletImpactSound = "Impact " + kind;
  set.SetBulletImpactScript(look);
  gImpacts.AddImpactSet(set);
}

void AddImpactSets()
{
  AddImpactSet("Dirt", @DirtImpact);
  AddImpactSet("Flesh", @FleshImpact);
  AddImpactSet("Metal", @MetalImpact);
  AddImpactSet("Stone", @StoneImpact);
  AddImpactSet("Wood", @WoodImpact);
  gImpacts.SetExplosionScript(@Explosion);
}

const Fpt3 kGravity = Fpt3(0, 0, -30);

// count particles thrown from the point in all directions at speed to twice that, living
// lifeTime to twice that, picking their cell from a sheet of sheet x sheet.
ParticleSystem@ Burst(const Fpt3 &in position, const string &in texture, uint sheet, uint count, float speed,
                      float lifeTime)
{
  ParticleSystem p;
  p.mPosition = position;
  p.mTexture = texture;
  p.mTextureSheetX = sheet;
  p.mTextureSheetY = sheet;
  p.mParticleCount = count;
  p.mInitialArea = 0.05;
  p.mSpeedMin = speed;
  p.mSpeedRandomness = speed;
  p.mLifeTime = lifeTime;
  p.mLifeTimeRandomness = lifeTime;
  return p;
}

// Rock or wood chips of that colour that fly out and fall.
void Chips(const Fpt3 &in position, float red, float green, float blue, uint count, float speed, float size)
{
  ParticleSystem@ p = Burst(position, "Impacts\\debris_random01.dds", 4, count, speed, 0.5);
  p.mAccel = kGravity;
  p.mSizeMin = size * 0.5;
  p.mSizeMax = size;
  p.AddKey(red, green, blue, 255, 1, 0);
  p.AddKey(red, green, blue, 255, 1, 0.8);
  p.AddKey(red, green, blue, 0, 1, 1);
  p.Initialize();
}

// A cloud of that colour that swells and thins out while it drifts up.
void Dust(const Fpt3 &in position, float red, float green, float blue, uint count, float speed, float size,
          float lifeTime)
{
  ParticleSystem@ p = Burst(position, "Impacts\\Smoke.dds", 2, count, speed, lifeTime);
  p.mAccel = Fpt3(0, 0, 1);
  p.mDrag = 3;
  p.mSizeMin = size * 0.6;
  p.mSizeMax = size;
  p.AddKey(red, green, blue, 200, 0.5, 0);
  p.AddKey(red, green, blue, 120, 1, 0.4);
  p.AddKey(red, green, blue, 0, 1.6, 1);
  p.Initialize();
}

// Hot sparks that streak along their flight, fall and die quickly.
void Sparks(const Fpt3 &in position, uint count, float speed)
{
  ParticleSystem@ p = Burst(position, "Impacts\\Spark.dds", 1, count, speed, 0.15);
  p.mAccel = kGravity;
  p.mLit = false;
  p.mRandomInitialRotation = false;
  p.mDirectional = true;
  p.mStrech = true;
  p.mStrechFactor = 0.05;
  p.mSizeMin = 0.06;
  p.mSizeMax = 0.12;
  p.AddKey(255, 240, 200, 255, 1, 0);
  p.AddKey(255, 150, 40, 0, 1, 1);
  p.Initialize();
}

void DirtImpact(Fpt3 position, Fpt3 direction, float strength)
{
  Dust(position, 130, 100, 70, 6, 1.5, 1.2, 0.6);
  Chips(position, 200, 160, 120, 6, 6, 0.25);
}

void StoneImpact(Fpt3 position, Fpt3 direction, float strength)
{
  Dust(position, 150, 150, 145, 4, 1.5, 0.9, 0.5);
  Chips(position, 240, 240, 235, 8, 8, 0.2);
  Sparks(position, 4, 10);
}

void MetalImpact(Fpt3 position, Fpt3 direction, float strength)
{
  Sparks(position, 14, 12);
}

void WoodImpact(Fpt3 position, Fpt3 direction, float strength)
{
  Dust(position, 170, 140, 100, 4, 1.5, 0.8, 0.5);
  Chips(position, 255, 190, 120, 8, 6, 0.25);
}

// Drops flung out of the wound that fall and darken.
void FleshImpact(Fpt3 position, Fpt3 direction, float strength)
{
  ParticleSystem@ p = Burst(position, "Impacts\\Blood.dds", 2, 12, 3, 0.4);
  p.mAccel = kGravity;
  p.mLit = false;
  p.mSizeMin = 0.2;
  p.mSizeMax = 0.45;
  p.AddKey(230, 30, 25, 255, 0.7, 0);
  p.AddKey(190, 20, 15, 240, 1, 0.5);
  p.AddKey(110, 5, 5, 0, 1.2, 1);
  p.Initialize();
}

// A blast that reaches `reach` units: a fireball that lights its surroundings, black smoke that
// rises after it and chips thrown far.
void Explosion(Fpt3 position, Fpt3 direction, float reach)
{
  float size = reach;
  if (size < 2)
    size = 2;
  if (size > 40)
    size = 40;
  ParticleSystem@ fire = Burst(position, "Impacts\\Fire.dds", 2, 24, size * 0.8, 0.35);
  fire.mDrag = 4;
  fire.mInitialArea = size * 0.1;
  fire.mLit = false;
  fire.mSizeMin = size * 0.2;
  fire.mSizeMax = size * 0.35;
  fire.mProducesLight = true;
  fire.mLightIntensity = Fpt3(1, 0.7, 0.3);
  fire.mLightDistance = size * 6;
  fire.AddKey(255, 240, 200, 255, 0.6, 0);
  fire.AddKey(255, 150, 50, 220, 1, 0.35);
  fire.AddKey(70, 40, 30, 0, 1.3, 1);
  fire.Initialize();

  ParticleSystem@ smoke = Burst(position, "Impacts\\Smoke.dds", 2, 16, size * 0.3, 2);
  smoke.mAccel = Fpt3(0, 0, size * 0.3);
  smoke.mDrag = 1.5;
  smoke.mInitialArea = size * 0.15;
  smoke.mSizeMin = size * 0.25;
  smoke.mSizeMax = size * 0.45;
  smoke.AddKey(40, 38, 35, 0, 0.5, 0);
  smoke.AddKey(40, 38, 35, 190, 0.9, 0.15);
  smoke.AddKey(60, 58, 55, 0, 1.6, 1);
  smoke.Initialize();

  Chips(position, 200, 190, 180, 20, size * 1.5, 0.4);
}

// A short flash at the muzzle that moves with the shooter.
void MuzzleFlash(Fpt3 muzzle, Fpt3 direction, Fpt3 shooterVelocity)
{
  ParticleSystem p;
  p.mPosition = muzzle + direction * 0.3;
  p.mTexture = "Textures\\MuzzleFlash1.dds";
  p.mParticleCount = 2;
  p.mInitialArea = 0;
  p.mSpeedRandomness = 0;
  p.mInitialSpeed = shooterVelocity;
  p.mLifeTime = 0.05;
  p.mLifeTimeRandomness = 0.03;
  p.mSizeMin = 0.3;
  p.mSizeMax = 0.5;
  p.mLit = false;
  p.AddKey(255, 240, 200, 255, 1, 0);
  p.AddKey(255, 160, 60, 0, 1.2, 1);
  p.Initialize();
}
#endif

int InstallScript()
{
  AddWeapons();
  AddProducts();
  AddFood();
  AddArmor();
  AddRecipes();
  AddCreatures();
  AddObjects();
  AddQuests();
#if SERVER
  gUsers.AddFirstSpawnScript(GiveStartItems);
  gUsers.AddFirstSpawnScript(PlaceStall);
  gScript.AddPeriodicScript(KeepCreaturesNearPlayers, kCreaturePeriod);
#endif
#if CLIENT
  AddSounds();
  AddMusic();
  AddImpactSets();
#endif
  return 0;
}
