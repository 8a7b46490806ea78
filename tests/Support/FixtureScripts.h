#pragma once
// Script functions that the content mods of the server program tests share: each test's install
// script is its own text with these pieces added where it needs them.

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace FixtureScripts
{
// The default content's sound declarations (the base mod's AddInterfaceSound and AddWorldSound
// lines), read from its script, so that a fixture declares what the programs play by name with
// the files the build makes.
inline std::string DefaultSoundDeclarations()
{
  std::ifstream file(std::string(VOSTREL_SOURCE_DIR) + "/data/shared/mods/base/Base.as");
  std::stringstream text;
  text << file.rdbuf();
  const std::string script = text.str();
  const std::regex declaration(R"re(\n  Add(?:Interface|World)Sound\("[^\n]*\);)re");
  std::string lines;
  for (std::sregex_iterator match(script.begin(), script.end(), declaration), end; match != end; ++match)
    lines += match->str();
  return lines;
}

// AddSounds(): on the client, every sound the programs play by name, as the default content
// declares it, and the players' impact set "Flesh", which hits on players and creatures use.
inline const std::string kSounds = R"(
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
{)" + DefaultSoundDeclarations() + R"(
  ImpactSet flesh;
  flesh.mImpactSetName = "Flesh";
  flesh.mBulletImpactSound = "Impact Flesh";
  gImpacts.AddImpactSet(flesh);
}
#endif
)";

// AddMaterial(name, fuel, price): an untextured material.
inline const std::string kMaterial = R"(
void AddMaterial(const string &in name, float fuel = 0.0f, float price = 0.0f)
{
  MaterialData m;
  m.mName = name;
  m.mEditorName = name;
  m.mFuelValue = fuel;
  m.mBasePrice = price;
  gMaterials.AddMaterial(m);
}
)";

// AddMaterial(name, texture, fuel): a material drawn on every side with one of the build's plain
// terrain textures.
inline const std::string kTexturedMaterial = R"(
void AddMaterial(const string &in name, const string &in texture, float fuel = 0.0f)
{
  MaterialData m;
  m.mName = name;
  m.mEditorName = name;
  m.mTopTexture = "Textures\\Terrain\\" + texture + ".dds";
  m.mSideTexture = m.mTopTexture;
  m.mBottomTexture = m.mTopTexture;
  m.mFuelValue = fuel;
  gMaterials.AddMaterial(m);
}
)";

// AddRegion(): one sub-region of Dirt soil, Sand riverbeds, Stone rock and the given topsoil.
inline std::string Region(const std::string& topsoil = "Dirt")
{
  return R"(
void AddRegion()
{
  SubRegionData sub;
  sub.mSoilName = "Dirt";
  sub.mRiverbedName = "Sand";
  sub.mTopsoil.Add(")" +
         topsoil + R"(", 3.0);
  sub.mRock.Add("Stone", 1.5);
  RegionData region;
  region.AddSubRegion(sub);
  gWorldMap.AddRegion(region);
}
)";
}

// AddRecipe(input, output, heat, time): one unit of the input material makes one of the output.
inline const std::string kRecipe = R"(
void AddRecipe(const string &in input, const string &in output, float heat, float time)
{
  RecipeData recipe;
  recipe.mName = output;
  recipe.AddInput(input, 1.0f);
  recipe.AddOutput(output, 1.0f);
  recipe.mHeat = heat;
  recipe.mSize = 1.0f;
  recipe.mTime = time;
  gMaterials.AddRecipe(recipe);
}
)";

// AddType(name, class): an object type drawn as the test box, for the caller to finish and add.
inline const std::string kObjectType = R"(
ObjectData@ AddType(const string &in name, ObjectClass objectClass)
{
  ObjectData data;
  data.mName = name;
  data.mEditorName = name;
  data.mModelName = "Models\\box.tkel";
  data.mObjectClass = objectClass;
  return data;
}
)";

// Place(type, x, y): a new object of the type `lift` units above the highest voxel at x, y.
inline std::string Place(int lift = 2)
{
  return R"(
void Place(const string &in type, float x, float y)
{
  Object@ object = gObjects.CreateObject(gObjects.GetObjectTypeID(type));
  int ground = 0;
  gVoxelTree.FindHighestVoxel(int(x), int(y), ground);
  Matrix place = object.mModelView;
  place.mPos = Fpt3(x, y, ground + )" +
         std::to_string(lift) + R"();
  object.mModelView = place;
  gObjects.NewObject(object);
}
)";
}

// AddWelcomeQuest(): the game-start quest "Welcome", objectives 1 "Look around" and 2 as given, and
// stage 5, started by the content's Begin(User@, Quest@).
inline std::string WelcomeQuest(const std::string& secondObjective)
{
  return R"(
void AddWelcomeQuest()
{
  QuestData welcome;
  welcome.mName = "Welcome";
  welcome.mEditorName = "Welcome";
  welcome.mGameStart = true;
  QuestObjectiveData objective;
  objective.mID = 1;
  objective.mObjective = "Look around";
  welcome.AddObjective(objective);
  objective.mID = 2;
  objective.mObjective = ")" +
         secondObjective + R"(";
  welcome.AddObjective(objective);
  QuestStageData stage;
  stage.mID = 5;
  welcome.AddStage(stage);
  welcome.SetStartedScript(Begin);
  gQuests.NewQuest(welcome);
}
)";
}

// AddRifle(): the weapon "rifle" (1000 units a second, spread 0.001, a magazine of ten "rounds").
// Rounds(): the ammunition "rounds" of 1 g bullets, for the caller to give its sub-types and add.
// AddBallRounds(): the rounds with their one plain sub-type "ball", added.
// AddExplosive(): the sub-type "explosive" (1 kg of explosive: range 10, damage 50, terrain range 5).
inline const std::string kRifle = R"(
void AddRifle()
{
  WeaponData rifle;
  rifle.mName = "Rifle";
  rifle.mEditorName = "rifle";
  rifle.mDurability = 0.01f;
  ProjectileAttack shot;
  shot.mProjectileSpeed = 1000.0f;
  shot.mSpread = 0.001f;
  shot.mEnduranceFired = 1.0f;
  rifle.AddAttack(shot);
  Magazine box;
  box.mAmmoEditorName = "rounds";
  box.mClipSize = 10;
  rifle.AddMagazine(box);
  gWeapons.AddWeapon(rifle);
}

AmmoData@ Rounds()
{
  AmmoData rounds;
  rounds.mName = "Rounds";
  rounds.mEditorName = "rounds";
  rounds.mBulletWeight = 0.001f;
  return rounds;
}

void AddBallRounds()
{
  AmmoData@ rounds = Rounds();
  rounds.AddSubType("ball");
  gWeapons.AddAmmo(rounds);
  AmmoSubType ball;
  ball.mName = "Ball";
  ball.mEditorName = "ball";
  gWeapons.AddAmmoSubType(ball);
}

void AddExplosive()
{
  AmmoSubType explosive;
  explosive.mName = "Explosive";
  explosive.mEditorName = "explosive";
  explosive.mDamage = 0.0f;
  explosive.mExplosive = true;
  explosive.mExplosiveMassRatio = 1000.0f;
  explosive.mExplosiveRange = 10.0f;
  explosive.mExplosiveDamage = 50.0f;
  explosive.mExplosiveRangeTerrain = 5.0f;
  gWeapons.AddAmmoSubType(explosive);
}
)";

// AddScout(): the avatar "Scout" that new players get.
inline const std::string kScout = R"(
void AddScout()
{
  AvatarData scout;
  scout.mName = "Scout";
  gNPCs.AddAvatar(scout);
}
)";
} // namespace FixtureScripts
