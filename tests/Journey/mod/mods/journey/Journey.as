// The journey mod: beside the default world and the base mod it puts what each step of
// scripts/play-journey needs within a short walk of a new player, and logs where it put it so that
// the script can find it. It adds nothing else to the game.

#if SERVER
// The voxel tree's whole-unit column of a world coordinate: the unit at or below it (a cast
// rounds toward zero, one unit off at every negative coordinate that is not whole).
int Unit(float coordinate)
{
  return int(floor(coordinate));
}

// What the ground under a new player is made of, and how hard it is to mine: the journey digs
// right in front of the player's feet.
int LogSpawnGround(User@ user)
{
  if (user.mPlayer is null)
    return 0;
  Fpt3 feet = user.mPlayer.mModelView.mPos;
  int x = Unit(feet.mX);
  int y = Unit(feet.mY);
  int ground = 0;
  if (!gVoxelTree.FindHighestVoxel(x, y, ground))
    return 0;
  MaterialData@ material = gMaterials.GetMaterial(gVoxelTree.GetVoxel(x, y, ground));
  if (material is null)
    return 0;
  gScript.Log("Journey: a new player stands on " + material.mName + " (mining level " + material.mMiningLevel +
              ") at " + x + ", " + y + ", " + ground);
  gScript.Log("Journey: the walk turns " + WalkTurn(user.mPlayer) + " radians to the right of the new player");
  return 0;
}

// The turn from the player's heading to the map's middle, to the right (less than 0 to the left),
// by the player's own right.
float MiddleToTheRight(Player@ player)
{
  Matrix view = player.mModelView;
  Fpt3 middle = (gWorldMap.GetWorldBoundsMin() + gWorldMap.GetWorldBoundsMax()) * 0.5 - view.mPos;
  float ahead = -(middle.mX * view.mUp.mX + middle.mY * view.mUp.mY);
  float right = middle.mX * view.mRight.mX + middle.mY * view.mRight.mY;
  return atan2(right, ahead);
}

// How far the journey's walk may take the player, how far apart its path is looked at, and how
// far from the map's edge it keeps (the void beyond the edge kills).
const float kWalkLength = 200;
const float kWalkStep = 5;
const float kVoidMargin = 32;

// The hardest ground the journey's pickaxe digs (its mining trait's level).
const int kPickaxeLevel = 3;

// Whether a walk from the place along the direction stays inside the map on ground the pickaxe
// digs: a player who walks into the sea digs water, and one who ends on basalt digs nothing.
bool DiggableWalk(Fpt3 from, Fpt3 direction)
{
  Fpt3 low = gWorldMap.GetWorldBoundsMin();
  Fpt3 high = gWorldMap.GetWorldBoundsMax();
  for (float along = kWalkStep; along <= kWalkLength; along += kWalkStep)
  {
    Fpt3 at = from + direction * along;
    if (at.mX < low.mX + kVoidMargin || at.mX > high.mX - kVoidMargin || at.mY < low.mY + kVoidMargin ||
        at.mY > high.mY - kVoidMargin)
      return false;
    int ground = 0;
    if (!gVoxelTree.FindHighestVoxel(Unit(at.mX), Unit(at.mY), ground))
      return false;
    uint voxel = gVoxelTree.GetVoxel(Unit(at.mX), Unit(at.mY), ground);
    if (voxel >= 1 && voxel <= 4)
      return false;
    MaterialData@ material = gMaterials.GetMaterial(voxel);
    if (material is null || material.mMiningLevel > kPickaxeLevel)
      return false;
  }
  return true;
}

// The turn (radians to the right, by the player's own right) to the heading of the journey's
// walk: of the eight headings around the player, the nearest to the map's middle whose walk stays
// inside the map on ground the pickaxe digs (the spawn point is random and may lie by an edge, the
// sea or basalt); the middle's own where none does.
float WalkTurn(Player@ player)
{
  Matrix view = player.mModelView;
  Fpt3 ahead = Fpt3(-view.mUp.mX, -view.mUp.mY, 0);
  Fpt3 right = Fpt3(view.mRight.mX, view.mRight.mY, 0);
  const float eighth = 0.7853982;
  float middle = MiddleToTheRight(player);
  for (int step = 0; step < 8; ++step)
  {
    // 0, 1, -1, 2, -2, 3, -3, 4 eighths away from the middle's heading.
    float turn = middle + eighth * ((step + 1) / 2) * (step % 2 == 1 ? 1 : -1);
    if (turn > 3.1415927)
      turn -= 6.2831853;
    if (turn < -3.1415927)
      turn += 6.2831853;
    if (DiggableWalk(view.mPos, ahead * cos(turn) + right * sin(turn)))
      return turn;
  }
  return middle;
}
#endif

// The first recipe by hand: a new player who first opens the crafting page is handed the stone
// that "Stone Blocks" takes. When the blocks are made, a settler stands on the ground a few steps
// straight ahead of the player (its place goes to the server's log as "journey: <what> at <x> <y>
// <z>", its feet on the ground) and calls out its errand: the quest window offers it. Accepted,
// it asks for a crate set down from the inventory's Objects page.
const float kHandedStone = 4;
const float kSettlerDistance = 6;

void AddErrandSettler()
{
  ObjectData settler;
  settler.mName = "Journey Settler";
  settler.mEditorName = "Journey Settler";
  settler.mModelName = "Models\\Settler.tkel";
  settler.mObjectClass = eNormal;
  settler.mCategory = "Journey";
  settler.mMinScale = 1;
  settler.mMedScale = 1;
  settler.mMaxScale = 1;
  settler.mHP = 500;
  settler.mDescription = "A settler with an errand for newcomers.";
  gObjects.AddObjectData(settler);
}

void AddErrand()
{
  QuestData errand;
  errand.mName = "A Place for the Blocks";
  errand.mEditorName = "Journey Errand";
  errand.mDescription = "The settler asks you to set a crate down beside your blocks.";
  QuestObjectiveData crate;
  crate.mID = 0;
  crate.mObjective = "Set a crate down (Objects).";
  errand.AddObjective(crate);
#if SERVER
  errand.SetStartedScript(ErrandOffered);
  errand.SetAcceptedScript(ErrandAccepted);
#endif
  gQuests.NewQuest(errand);
}

#if SERVER
int HandStone(User@ user, Quest@ quest, uint value)
{
  user.AddMaterial("Stone", kHandedStone);
  user.mPlayer.RemoveClientCallback(eCraftingTabOpen, HandStone, null, 0);
  gScript.Log("journey: handed " + kHandedStone + " Stone for the first recipe (the player carries " +
              Carried(user.mPlayer, eMaterial, gMaterials.GetMaterialID("Stone")) + ")");
  return 0;
}

// The settler on the ground the distance ahead of the player, standing up (its model stands along
// its y axis) and turned to the player; false over no ground.
bool PlaceSettler(Player@ player, float distance)
{
  Fpt3 ahead = Fpt3(-player.mModelView.mUp.mX, -player.mModelView.mUp.mY, 0);
  Fpt3 spot = player.mModelView.mPos + ahead * distance;
  float surface = 0;
  if (!GroundAt(spot, surface))
    return false;
  float yaw = atan2(player.mModelView.mRight.mY, player.mModelView.mRight.mX);
  Object@ settler = gObjects.CreateObject(gObjects.GetObjectTypeID("Journey Settler"));
  Matrix place = Matrix(RotateX(1.5707964)) * Matrix(RotateZ(yaw + 3.1415927));
  place.mPos = Fpt3(spot.mX, spot.mY, surface);
  settler.mModelView = place;
  gObjects.NewObject(settler);
  gScript.Log("journey: Journey Settler at " + place.mPos.mX + " " + place.mPos.mY + " " + place.mPos.mZ);
  return true;
}

int BlocksMade(User@ user, Quest@ quest, uint recipe, float amount, uint value)
{
  if (recipe != gMaterials.GetRecipeID("Stone Blocks"))
    return 0;
  user.mPlayer.RemoveCraftingCallback(BlocksMade, null, 0);
  if (PlaceSettler(user.mPlayer, kSettlerDistance))
    user.mPlayer.StartQuest("Journey Errand");
  return 0;
}

int ErrandOffered(User@ user, Quest@ quest)
{
  quest.SetQuestState(eShown);
  quest.PlaySound("Journey Errand");
  return 0;
}

int ErrandAccepted(User@ user, Quest@ quest)
{
  quest.DisplayObjective(0);
  quest.mPlayer.AddItemCallback(eDropped, CrateSetDown, quest, 0);
  gScript.Log("journey: errand accepted");
  if (user !is null && user.mPlayer !is null)
    OpenShop(user);
  return 0;
}

int CrateSetDown(User@ user, Quest@ quest, InventoryObjectRefArray@ items, CallbackSource source, uint value,
                 ObjectRef@ from)
{
  Object@ crate = from is null ? null : from.GetObject();
  if (crate is null || crate.mObjectType != gObjects.GetObjectTypeID("Crate"))
    return 0;
  quest.CompleteObjective(0);
  quest.SetQuestState(eCompleted);
  return 0;
}

int StartFirstRecipe(User@ user)
{
  if (user.mPlayer is null)
    return 0;
  user.mPlayer.AddClientCallback(eCraftingTabOpen, HandStone, null, 0);
  user.mPlayer.AddCraftingCallback(BlocksMade, null, 0);
  return 0;
}
#endif

// The fight: a straw settler that stands where it is put and never strikes back, and a brute that
// comes for the player once the straw settler has fallen. Both belong to a faction of their own
// that reacts to no one: only the player's blows and the brute's orders start a fight.
const string kFightFaction = "Journey Fighters";
const string kScarecrow = "Scarecrow";
const string kBrute = "Brute";

void AddFightCreatures()
{
  Faction fighters;
  fighters.mName = kFightFaction;
  gNPCs.AddFaction(fighters);

  NPCData scarecrow;
  scarecrow.mName = kScarecrow;
  scarecrow.mEditorName = kScarecrow;
  scarecrow.mDescription = "A settler of straw for practice: it stands still and never strikes back.";
  scarecrow.mModelName = "Models\\Settler.tkel";
  scarecrow.mFactionName = kFightFaction;
  scarecrow.mRunningSoundName = "Running";
  scarecrow.mWalkingSoundName = "Running";
  scarecrow.mHurtSoundName = "Impact Flesh";
  scarecrow.mQuadruped = false;
  scarecrow.mHP = 450; // more than a magazine of pistol rounds takes: the knife ends the fight
  scarecrow.mSpeed = 0.01;
  scarecrow.mMinScale = 1;
  scarecrow.mMedScale = 1;
  scarecrow.mMaxScale = 1;
  scarecrow.mAttackRange = 0;
  scarecrow.mAttackDamagePeircing = 0;
  scarecrow.mAttackDamageBlunt = 0;
  scarecrow.mExperienceGained = 10;
  gNPCs.AddNPC(scarecrow);

  NPCData brute;
  brute.mName = kBrute;
  brute.mEditorName = kBrute;
  brute.mDescription = "A grazer grown huge and mean: one blow fells a settler.";
  brute.mModelName = "Models\\Wuson.tkel";
  brute.mFactionName = kFightFaction;
  brute.mRunningSoundName = "Running";
  brute.mWalkingSoundName = "Running";
  brute.mHurtSoundName = "Impact Flesh";
  brute.mHP = 5000;
  brute.mSpeed = 30;
  brute.mMinScale = 2;
  brute.mMedScale = 2;
  brute.mMaxScale = 2;
  brute.mAttackDamagePeircing = 0;
  brute.mAttackDamageBlunt = 1000;
  gNPCs.AddNPC(brute);
}

#if SERVER
// Where the fighters stand (world units). The straw settler: at the first of these distances
// ahead of the player (each within the knife's reach of the eye) where the ground lies level and
// no farther than kLevelFeet from the player's feet (on a slope the client tilts its body with
// the ground, away from the aim; the ground's voxels tell its height to about a unit). The brute:
// behind the player, within its own reach, so that it strikes at once (farther off, ground higher
// or lower than the player's can hide the player from it or put it out of the blow's height).
const array<float> kScarecrowDistances = {1.8, 2.3, 1.4, 2.8};
const float kLevelFeet = 1.2;
const float kBruteDistance = -1.5;

string Coordinates(Fpt3 spot)
{
  return "" + spot.mX + " " + spot.mY + " " + spot.mZ;
}

// The given distance ahead of the player along its heading (behind it when less than 0), at the
// height of its feet.
Fpt3 AheadOf(Player@ player, float distance)
{
  Matrix view = player.mModelView;
  return view.mPos - view.mUp * distance;
}

// A fighter of the type the given distance ahead of the player, as high as the player's feet, or
// on the ground there where that is higher (a creature set into a slope would be stuck in it).
// One the player aims at stands on the ground too where that lies well below the feet: set down
// above it, it stays there on the server while the client draws it on the ground, out of the aim.
// One that strikes the player may stand above lower ground: a step behind the player may lie over
// the dug hole. The server's log names both places.
NPC@ PlaceFighter(const string &in type, Player@ player, float distance, bool aimedAt)
{
  NPC@ fighter = gNPCs.CreateNPC(gNPCs.GetNPCTypeID(type));
  if (fighter is null)
    return null;
  Matrix place = fighter.mModelView;
  place.mPos = AheadOf(player, distance);
  float surface = 0;
  if (GroundAt(place.mPos, surface) &&
      (surface > place.mPos.mZ || (aimedAt && surface < place.mPos.mZ - kLevelFeet)))
    place.mPos.mZ = surface;
  fighter.mModelView = place;
  gNPCs.FinalizeNPC(fighter);
  gScript.Log("Journey: a " + type + " stands at " + Coordinates(place.mPos) + ", the player at " +
              Coordinates(player.mModelView.mPos));
  return fighter;
}

// Whether the ground at a place and a unit around it lies level, and how high.
bool LevelGround(Fpt3 spot, float &out surface)
{
  if (!GroundAt(spot, surface))
    return false;
  const array<float> offsets = {1, 0, -1, 0, 0, 1, 0, -1};
  for (uint i = 0; i < offsets.length(); i += 2)
  {
    float around = 0;
    if (!GroundAt(spot + Fpt3(offsets[i], offsets[i + 1], 0), around) || around != surface)
      return false;
  }
  return true;
}

// The first of the straw settler's distances with level ground about as high as the player's
// feet; the first of them where there is none.
float ScarecrowDistance(Player@ player)
{
  for (uint i = 0; i < kScarecrowDistances.length(); ++i)
  {
    float surface = 0;
    if (LevelGround(AheadOf(player, kScarecrowDistances[i]), surface) &&
        abs(surface - player.mModelView.mPos.mZ) <= kLevelFeet)
      return kScarecrowDistances[i];
  }
  return kScarecrowDistances[0];
}

// The straw settler while it lives, and where the log last named it: set down over lower ground it
// drops, and a blow may shift it. Its place goes to the log again, in the line's own words (with
// the player where it stood when the straw settler came), each time it has moved, so that the
// player can aim at it anew.
NPC@ gScarecrow = null;
Fpt3 gScarecrowLogged;
Fpt3 gScarecrowFoe;
const float kScarecrowShift = 0.05;

int FollowScarecrow()
{
  if (gScarecrow is null)
    return 0;
  Fpt3 now = gScarecrow.mModelView.mPos;
  Fpt3 moved = now - gScarecrowLogged;
  if (moved.mX * moved.mX + moved.mY * moved.mY + moved.mZ * moved.mZ < kScarecrowShift * kScarecrowShift)
    return 0;
  gScarecrowLogged = now;
  gScript.Log("Journey: a " + kScarecrow + " stands at " + Coordinates(now) + ", the player at " +
              Coordinates(gScarecrowFoe));
  return 0;
}

// The fight starts when the player first reloads: the straw settler stands ahead, wherever the
// earlier steps have taken the player.
int WatchForTheFight(User@ user)
{
  if (user.mPlayer !is null)
    user.mPlayer.AddActionCallback("Reload", StartTheFight, null, 0);
  return 0;
}

int StartTheFight(User@ user, Quest@ quest, uint value)
{
  user.mPlayer.RemoveActionCallback("Reload", StartTheFight, null, 0);
  @gScarecrow = PlaceFighter(kScarecrow, user.mPlayer, ScarecrowDistance(user.mPlayer), true);
  if (gScarecrow is null)
    return 0;
  gScarecrowLogged = gScarecrow.mModelView.mPos;
  gScarecrowFoe = user.mPlayer.mModelView.mPos;
  gScript.AddPeriodicScript(FollowScarecrow, 0.25);
  user.mPlayer.AddKillCallback(ScarecrowKilled, null, 0);
  return 0;
}

// Once the straw settler has fallen, the brute runs at the player.
int ScarecrowKilled(User@ user, Quest@ quest, ObjectRef@ victim, uint value)
{
  NPC@ fallen = victim.GetNPC();
  if (fallen is null || fallen.mNPCType != gNPCs.GetNPCTypeID(kScarecrow))
    return 0;
  user.mPlayer.RemoveKillCallback(ScarecrowKilled, null, 0);
  gScript.RemovePeriodicScript(FollowScarecrow);
  @gScarecrow = null;
  NPC@ brute = PlaceFighter(kBrute, user.mPlayer, kBruteDistance, false);
  if (brute is null)
    return 0;
  ObjectRef target;
  target.SetPlayer(user.mPlayer);
  brute.Attack(target);
  return 0;
}
#endif

#if CLIENT
// The settler's words when it offers the errand.
void AddErrandVoice()
{
  SoundFile voice;
  voice.mSoundName = "Journey Errand";
  voice.mFileName = "Sounds\\Quest Game Start.wav";
  voice.mSubtitle = "Fine blocks! They want a crate beside them. Set one down for me?";
  voice.m2D = true;
  gSound.AddSound(voice);
}
#endif

// The shop: once the errand is taken, the settler hands the player the sand and the coal of a
// batch of glass; the player's next use of the first interact key (Ctrl+1) brings a vendor of
// the crate the errand asks for a few steps straight ahead, and the next use of the second
// (Ctrl+2) a furnace, each on the ground there, at the first of the shop's distances where the
// player's eye sees it over the ground between (on a terrace, ground just below its edge lies
// hidden). The log names each place as it names a fighter's ("Journey: a <what> stands at x y z,
// the player at x y z"); what the player carries of what the two trade in, and how many kinds of
// goods the vendor has left, go to the log whenever they change ("journey: the player carries
// Money 0, Sand 0, Coal 0, Glass 0, rounds 48, objects 0", "journey: the vendor offers 1 goods").
const string kVendor = "Journey Vendor";
const array<float> kShopDistances = {3.5, 5, 6.5, 8};
// Where the player stands in a hole: the distances of the floor ahead.
const array<float> kFloorDistances = {2.5, 2};
// The height of the player's eye above its feet, and the lowest part of a shop's thing that the
// eye must see, above the thing's feet.
const float kEyeHeight = 5.5;
const float kSeenHeight = 1;
const float kHandedSand = 2;
const float kHandedCoal = 3;

void AddJourneyVendor()
{
  ObjectData vendor;
  vendor.mName = kVendor;
  vendor.mEditorName = kVendor;
  vendor.mModelName = "Models\\Crate.tkel";
  vendor.mObjectClass = eNormal;
  vendor.mCategory = "Journey";
  vendor.mMinScale = 1;
  vendor.mMedScale = 1;
  vendor.mMaxScale = 1;
  vendor.mHP = 500;
  vendor.mDescription = "A vendor's chest of crates.";
  vendor.mContextText = "Trade";
  vendor.SetObjectClass("journey", "JourneyVendor");
  gObjects.AddObjectData(vendor);
}

#if SERVER
// The stock of the journey's vendor, which the log follows.
Vendor@ gJourneyStock;
#endif

class JourneyVendor
{
#if SERVER
  Vendor@ mStock;

  void Initilize(ObjectRef@ self)
  {
    @mStock = Vendor();
    @gJourneyStock = mStock;
    mStock.mVendorInventory.AddWorldObject(gObjects.GetObjectTypeID("Crate"), 1);
  }

  void Interact(User@ user)
  {
    gScript.Log("journey: the vendor opens its stock");
    user.OpenVendor(mStock);
  }
#endif
}

#if SERVER
// How far below a place's height the ground under it is looked for where the column's top lies
// well above it.
const int kFloorDepth = 8;

// The first ground in the column at or below the cell height top and above bottom: the height of
// its surface (the air on it); false where the column holds none there.
bool GroundBetween(int x, int y, int top, int bottom, float &out surface)
{
  for (int z = top; z > bottom; --z)
    if (gVoxelTree.GetVoxel(x, y, z) == 0 && gVoxelTree.GetVoxel(x, y, z - 1) != 0)
    {
      surface = float(z);
      return true;
    }
  return false;
}

// The ground's surface at a place, the ground something set there stands on: the column's top
// ground, or where that rises more than an eye's height above the place's height, the ground below
// that lies near the place's height (a cave's floor under its roof); the column's top where there
// is none (a hill rises there). False where the column holds no ground.
bool GroundAt(Fpt3 spot, float &out surface)
{
  const int x = Unit(spot.mX);
  const int y = Unit(spot.mY);
  int ground = 0;
  if (!gVoxelTree.FindHighestVoxel(x, y, ground))
    return false;
  surface = ground + 1;
  const int top = Unit(spot.mZ + kEyeHeight);
  float below = 0;
  if (surface > top && GroundBetween(x, y, top, Unit(spot.mZ) - kFloorDepth, below))
    surface = below;
  return true;
}

// Whether the player's eye sees a point: no ground between lies on the line to it (a cave's roof
// and a hole's walls included).
bool InSight(Player@ player, Fpt3 point)
{
  Fpt3 eye = player.mModelView.mPos + Fpt3(0, 0, kEyeHeight);
  const int steps = 40;
  for (int step = 1; step < steps; ++step)
  {
    Fpt3 on = eye + (point - eye) * (float(step) / steps);
    if (gVoxelTree.GetVoxel(Unit(on.mX), Unit(on.mY), Unit(on.mZ)) != 0)
      return false;
  }
  return true;
}

// The floor a step or two ahead of a player who stands below the ground around it (the journey's
// dig can drop the player into its own hole, whose walls hide the ground above): the first ground
// at or below the feet, or the feet's height where a wall stands there.
Fpt3 FloorAhead(Player@ player, float distance)
{
  Fpt3 ahead = AheadOf(player, distance);
  ahead.mZ = player.mModelView.mPos.mZ;
  const int feet = Unit(ahead.mZ);
  float below = 0;
  if (GroundBetween(Unit(ahead.mX), Unit(ahead.mY), feet + 1, feet - kFloorDepth, below))
    ahead.mZ = below;
  return ahead;
}

// A thing of the type on the ground straight ahead of the player, at the first of the shop's
// distances where the player sees it; where it sees none, on the floor a step or two ahead (the
// player stands in a hole), and at the nearest shop's distance where it sees none of those.
void PlaceAhead(const string &in type, Player@ player)
{
  array<Fpt3> spots;
  for (uint i = 0; i < kShopDistances.length(); ++i)
  {
    Fpt3 ahead = AheadOf(player, kShopDistances[i]);
    float surface = 0;
    if (GroundAt(ahead, surface))
      spots.insertLast(Fpt3(ahead.mX, ahead.mY, surface));
  }
  if (spots.length() == 0)
  {
    gScript.Log("Journey: no ground ahead of the player for the " + type);
    return;
  }
  for (uint i = 0; i < kFloorDistances.length(); ++i)
    spots.insertLast(FloorAhead(player, kFloorDistances[i]));
  Fpt3 spot = spots[0];
  for (uint i = 0; i < spots.length(); ++i)
    if (InSight(player, spots[i] + Fpt3(0, 0, kSeenHeight)))
    {
      spot = spots[i];
      break;
    }
  Object@ thing = gObjects.CreateObject(gObjects.GetObjectTypeID(type));
  Matrix place = thing.mModelView;
  place.mPos = spot;
  thing.mModelView = place;
  gObjects.NewObject(thing);
  gScript.Log("Journey: a " + type + " stands at " + Coordinates(place.mPos) + ", the player at " +
              Coordinates(player.mModelView.mPos));
}

void OpenShop(User@ user)
{
  user.AddMaterial("Sand", kHandedSand);
  user.AddMaterial("Coal", kHandedCoal);
  gScript.Log("journey: handed " + kHandedSand + " Sand and " + kHandedCoal + " Coal for the furnace");
  user.mPlayer.AddActionCallback("Interact 1", VendorComes, null, 0);
}

int VendorComes(User@ user, Quest@ quest, uint value)
{
  user.mPlayer.RemoveActionCallback("Interact 1", VendorComes, null, 0);
  PlaceAhead(kVendor, user.mPlayer);
  user.mPlayer.AddActionCallback("Interact 2", FurnaceComes, null, 0);
  return 0;
}

int FurnaceComes(User@ user, Quest@ quest, uint value)
{
  user.mPlayer.RemoveActionCallback("Interact 2", FurnaceComes, null, 0);
  PlaceAhead("Furnace", user.mPlayer);
  return 0;
}

string gLastCarried = "";
int gLastGoods = -1;

string Hundredths(float value)
{
  return "" + (int(floor(value * 100 + 0.5)) / 100.0);
}

float Carried(Player@ player, ObjectType type, uint id)
{
  return player.GetInventoryQuantity(ObjectID(type, id));
}

int WatchTheShop()
{
  if (gUsers.GetUserCount() == 0)
    return 0;
  User@ user = gUsers.GetUserAt(0);
  if (user is null || user.mPlayer is null)
    return 0;
  Player@ player = user.mPlayer;
  string carried = "Money " + Hundredths(Carried(player, eProduct, gMaterials.GetProductID("Money"))) + ", Sand " +
                   Hundredths(Carried(player, eMaterial, gMaterials.GetMaterialID("Sand"))) + ", Coal " +
                   Hundredths(Carried(player, eMaterial, gMaterials.GetMaterialID("Coal"))) + ", Glass " +
                   Hundredths(Carried(player, eProduct, gMaterials.GetProductID("Glass"))) + ", rounds " +
                   player.GetTotalAmmo() + ", objects " + player.GetWorldObjectCount();
  if (carried != gLastCarried)
    gScript.Log("journey: the player carries " + carried);
  gLastCarried = carried;
  int goods = gJourneyStock is null ? -1 : int(gJourneyStock.mVendorInventory.GetObjectCount());
  if (goods != gLastGoods && goods >= 0)
    gScript.Log("journey: the vendor offers " + goods + " goods");
  gLastGoods = goods;
  return 0;
}
#endif

int InstallScript()
{
  AddJourneyVendor();
  AddErrandSettler();
  AddErrand();
  AddFightCreatures();
#if SERVER
  gUsers.AddFirstSpawnScript(LogSpawnGround);
  gUsers.AddFirstSpawnScript(StartFirstRecipe);
  gUsers.AddFirstSpawnScript(WatchForTheFight);
  gScript.AddPeriodicScript(WatchTheShop, 0.25);
#endif
#if CLIENT
  AddErrandVoice();
#endif
  return 0;
}
