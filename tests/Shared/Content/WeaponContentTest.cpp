// Weapons and ammunition declared by a content script: storage, look-ups, name resolution and tooltips.

#include "ContentTestSupport.h"

#include "Shared/Content/ObjectName.h"

#include <gtest/gtest.h>

namespace
{
// Weapons are installed before the ammunition they name, and ammunition before its sub-types. This
// works because names are only stored at this stage and looked up later.
constexpr const char* kInstallAll[] = {"void InstallWeapons()", "void InstallAmmo()", "void InstallSubTypes()"};

class WeaponContentTest : public ContentTest
{
protected:
  void InstallContent()
  {
    Install("weapons.as", {kInstallAll[0], kInstallAll[1], kInstallAll[2]});
  }
  // Resolving comes after all three lists are filled, as it turns names in one list into indices
  // of another.
  void InstallAndResolve()
  {
    InstallContent();
    mWeapons->ResolveAmmoNames();
  }
  // The name must be one the script installs: an unknown one gives -1, which the cast turns into
  // an index past the end, where GetWeapon returns null.
  std::string WeaponTooltip(const char* editorName, const WeaponObject* instance = nullptr) const
  {
    std::vector<std::string> lines;
    int32_t index = mWeapons->GetWeaponID(editorName);
    mWeapons->GetWeapon(static_cast<uint32_t>(index))->GetTooltip(lines, instance);
    // Every line must bring its own newline, and none may be empty, as back() needs at least one
    // character.
    for (const std::string& line : lines)
      EXPECT_EQ(line.back(), '\n') << line;
    return Joined(lines);
  }
  std::string AmmoTooltip(AmmoRef ammo, uint32_t count) const
  {
    std::vector<std::string> lines;
    mWeapons->GetAmmoTooltip(lines, ammo, count);
    return Joined(lines);
  }
};
} // namespace

// Shows the state between installing and resolving. Editor names are already in lower case, but
// the sub-type names are as the script wrote them, the index list is empty and the weapon's
// ammunition type is still -1.
TEST_F(WeaponContentTest, StoredCopiesAreLowerCasedAndIndexed)
{
  InstallContent();
  ASSERT_EQ(mWeapons->GetWeaponCount(), 4u);
  const WeaponData* pistol = mWeapons->GetWeapon(0);
  EXPECT_EQ(pistol->mEditorName, "m9");
  EXPECT_EQ(pistol->mIndex, 0);
  EXPECT_EQ(mWeapons->GetWeapon(3)->mIndex, 3);
  EXPECT_EQ(mWeapons->GetWeapon(4), nullptr);
  ASSERT_EQ(pistol->mAttacks.GetCount(), 2u);
  EXPECT_EQ(pistol->mAttacks[0].mAttackType, AttackMode::eProjectileAttack);
  EXPECT_EQ(pistol->mAttacks[0].mAttackSound, "Pistol Shot");
  EXPECT_EQ(pistol->mAttacks[1].mAttackType, AttackMode::eMeleeAttack);
  // The attack is stored through its base class, so the cast also proves that copying the weapon
  // kept the derived part: a wrong class would throw.
  EXPECT_EQ(dynamic_cast<const MeleeAttack&>(pistol->mAttacks[1]).mAttackDamage.mBluntDamage, 5.0f);
  ASSERT_EQ(pistol->mMagazines.size(), 1u);
  EXPECT_EQ(mWeapons->GetWeapon(1)->mMagazines[0].mAmmoEditorName, "7.62x39");
  ASSERT_NE(pistol->mFireEffect.Get(), nullptr);
  EXPECT_STREQ(pistol->mFireEffect.Get()->GetName(), "MuzzleSmoke");
  EXPECT_EQ(mWeapons->GetAmmo(0)->mEditorName, "9mm");
  EXPECT_EQ(mWeapons->GetAmmoSubType(1)->mEditorName, "heavy");
  EXPECT_EQ(mWeapons->GetAmmoSubType(1)->mIndex, 1);
  // Names keep their case until resolution.
  EXPECT_EQ(mWeapons->GetAmmo(0)->mSubTypeNames, (std::vector<std::string>{"FMJ", "Missing", "HEAVY"}));
  EXPECT_TRUE(mWeapons->GetAmmo(0)->mSubTypes.empty());
  EXPECT_EQ(mWeapons->GetWeaponAmmoType(0), -1);
}

// A name that is not found gives -1 and an error that repeats it as the caller spelled it, so
// "Slug" is logged with its capital.
TEST_F(WeaponContentTest, LookupsByNameIgnoreCase)
{
  InstallContent();
  EXPECT_EQ(mWeapons->GetWeaponID("ak"), 1);
  EXPECT_EQ(mWeapons->GetWeaponID("MACHETE"), 2);
  EXPECT_EQ(mWeapons->GetAmmoID("40MM"), 1);
  EXPECT_EQ(mWeapons->GetAmmoSubtypeID("Buck"), 4);

  EXPECT_EQ(mWeapons->GetWeaponID("x"), -1);
  EXPECT_TRUE(LoggedBy("WeaponManager::GetWeaponID", "Error: Could not find weapon type: x"));
  EXPECT_EQ(mWeapons->GetAmmoID("Slug"), -1);
  EXPECT_TRUE(LoggedBy("WeaponManager::GetAmmoID", "Error: Could not find ammo type: Slug"));
  EXPECT_EQ(mWeapons->GetAmmoSubtypeID("Tracer"), -1);
  EXPECT_TRUE(LoggedBy("WeaponManager::GetAmmoSubtypeID", "Error: Could not find ammosubtype type: Tracer"));
}

TEST_F(WeaponContentTest, ResolveAmmoNamesLogsEachNameThatDoesNotResolve)
{
  InstallAndResolve();
  EXPECT_TRUE(LoggedBy("WeaponManager::ResolveAmmoNames", "Error: Could not find ammo type: 7.62x39 used by weapon: ak"));
  EXPECT_TRUE(LoggedBy("WeaponManager::ResolveAmmoNames", "Error: Could not find ammo subtype: Missing used by ammo: 9mm"));
  // Exactly two lines: the weapon without a magazine names no ammunition, so its -1 is not an
  // error.
  EXPECT_EQ(CountLogged("Could not find ammo"), 2u);

  EXPECT_EQ(mWeapons->GetWeaponAmmoType(0), 0);
  EXPECT_EQ(mWeapons->GetWeaponAmmoType(1), -1);
  EXPECT_EQ(mWeapons->GetWeaponAmmoType(2), -1); // no magazine
  EXPECT_EQ(mWeapons->GetWeaponAmmoType(3), 0);
  EXPECT_EQ(mWeapons->GetWeaponAmmoType(mWeapons->GetWeaponCount()), -1);

  // The type lists three names, but the one that did not resolve takes no place. HEAVY is third by
  // name and second by position, so positions in this list must not be used on the list of names.
  EXPECT_EQ(mWeapons->GetAmmo(0)->mSubTypes, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(mWeapons->GetAmmo(1)->mSubTypes, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(mWeapons->GetAmmoSubtypeCount(0), 2);
  // The second argument is a position within the type, or a name, and the result is the index in
  // the list of all sub-types. For type 1, "Hook" is at position 1 but gives 3.
  EXPECT_EQ(mWeapons->GetAmmoSubtype(0, 1u), 1);
  EXPECT_EQ(mWeapons->GetAmmoSubtype(0, 2u), -1);
  EXPECT_EQ(mWeapons->GetAmmoSubtype(0, "HEAVY"), 1);
  EXPECT_EQ(mWeapons->GetAmmoSubtype(0, "missing"), -1); // listed, never resolved
  EXPECT_EQ(mWeapons->GetAmmoSubtype(0, "buck"), -1);    // exists, not listed by this type
  EXPECT_EQ(mWeapons->GetAmmoSubtype(1, "Hook"), 3);
}

// Each run rebuilds the index lists. If it only added to them, the second run would give 4 entries
// per type instead of 2.
TEST_F(WeaponContentTest, ResolvingAgainAtTheNextGameStartKeepsOneEntryPerName)
{
  InstallAndResolve();
  mWeapons->ResolveAmmoNames();
  EXPECT_EQ(mWeapons->GetAmmoSubtypeCount(0), 2);
  EXPECT_EQ(mWeapons->GetAmmoSubtypeCount(1), 2);
}

// These script functions return an unsigned value, so -1 arrives as 4294967295. A script has to
// compare with that number, as a test for less than zero can never be true.
TEST_F(WeaponContentTest, OutOfRangeTypeIndicesGiveMinusOneInScripts)
{
  InstallAndResolve();
  // This replaces the fixture's module with another script, while the weapons and ammunition
  // installed before stay in the manager.
  mModule = BuildFixture("checks", "records.as");
  ASSERT_NE(mModule, nullptr) << LogText();
  for (const char* function : {"uint MissingTypeSubtypeCount()", "uint MissingTypeSubtypeAt()",
                               "uint MissingTypeSubtypeByName()", "uint UnknownAmmoID()"})
  {
    ASSERT_EQ(Call(function), 0) << function;
    EXPECT_EQ(Returned(), 4294967295u) << function;
  }
}

// The pistol also has a melee attack, but none of its lines may appear. The loaded ammunition is
// sub-type 1, shown as Heavy, and the condition of 0.5 is printed as 50%. The energy of 11.52 is
// rounded to one decimal.
TEST_F(WeaponContentTest, TooltipOfAWeaponWithTwoAttackModesShowsTheFirst)
{
  InstallAndResolve();
  WeaponObject carried;
  carried.mCondition = 0.5f;
  carried.mAmmo = AmmoRef(0, 1);
  carried.mAmmoCount = 7;
  // Energy = 1200 x 1200 x 0.001 (client "Bullet Damage Scale") x 0.008 kg = 11.52.
  EXPECT_EQ(WeaponTooltip("m9", &carried),
            "Weapon: Service Pistol\n"
            "Condition: 50%\n"
            "Durability: 1000\n"
            "Type: Pistol\n"
            "Info: A reliable sidearm.\n"
            "Feed: Box magazine\n"
            "Ammo type: 9mm\n"
            "Ammo Capacity: 15\n"
            "Type Loaded: Heavy\n"
            "Ammo loaded: 7\n"
            "Impact Energy at point blank range: 11.5\n"
            "Damage at point blank range for Rounds (3x): 35\n"
            "Fire rate: 600RPM\n"
            "Muzzle velocity: 1200FPS\n"
            "Spread: 2.00\n"
            "Recoil: 0.30\n"
            "Endurance To Attack: 2.00\n"
            "Scope Zoom: 30.00\n"
            "Reload time: 2.50\n"
            "Reload endurance: 10.00\n"
            "Aim Level: 2\n"
            "Aim Rate: 0.3\n"
            "Weight: 1.20kg\n");
}

// Without an instance there is no condition, loaded type or loaded count to show, so those three
// lines are left out. The capacity belongs to the weapon type and stays.
TEST_F(WeaponContentTest, TooltipOfABareTypeLeavesOutTheInstanceLines)
{
  InstallAndResolve();
  std::string text = WeaponTooltip("m9");
  EXPECT_EQ(text.find("Condition"), std::string::npos);
  EXPECT_EQ(text.find("Type Loaded"), std::string::npos);
  EXPECT_EQ(text.find("Ammo loaded"), std::string::npos);
  EXPECT_NE(text.find("Ammo Capacity: 15\n"), std::string::npos);
}

// A melee weapon shows neither feed, ammunition nor reload lines, even though an instance is
// passed. The whole text is compared, so an extra line fails too.
TEST_F(WeaponContentTest, TooltipOfAMeleeWeapon)
{
  InstallAndResolve();
  WeaponObject carried;
  carried.mCondition = 1.0f;
  EXPECT_EQ(WeaponTooltip("machete", &carried),
            "Weapon: Machete\n"
            "Condition: 100%\n"
            "Durability: 1000\n"
            "Type: Blade\n"
            "Info: Clears brush.\n"
            "Attack time: 0.80s\n"
            "Range: 4.00ft \n"
            "Piercing Damage: 6.00\n"
            "Blunt Damage: 2.00\n"
            "Armor Piercing: 1.50x\n"
            "Pierced Damage Multiplier: 3.00x\n"
            "Endurance To Attack: 4.00\n"
            "Weight: 0.80kg\n");
}

// With no valid ammunition loaded the type reads None. A belt-fed weapon prints words where others
// print numbers, both for the capacity and for the loaded amount, so the instance's count of 0
// does not appear.
TEST_F(WeaponContentTest, TooltipOfABeltFedWeaponWithNothingLoaded)
{
  InstallAndResolve();
  WeaponObject carried; // mAmmo -1/-1
  EXPECT_EQ(WeaponTooltip("belt", &carried),
            "Weapon: Belt Gun\n"
            "Condition: 100%\n"
            "Durability: 1000\n"
            "Type: Machine gun\n"
            "Info: Feeds from the ammunition stack.\n"
            "Ammo type: 9mm\n"
            "Ammo Capacity: Belt Fed\n"
            "Type Loaded: None\n"
            "Ammo loaded: Belt fed\n"
            "Reload time: 1.00\n"
            "Reload endurance: 10.00\n"
            "Weight: 5.00kg\n");
}

// Two look-ups fail here: the weapon's ammunition type stayed -1, and the instance names a
// sub-type that does not exist. The tooltip must still be built, leaving out what depends on them.
TEST_F(WeaponContentTest, TooltipOfAWeaponWhoseAmmunitionDidNotResolve)
{
  InstallAndResolve();
  WeaponObject carried;
  carried.mAmmo = AmmoRef(0, 99); // a sub-type index no list holds
  std::string text = WeaponTooltip("ak", &carried);
  EXPECT_EQ(text.find("Ammo type:"), std::string::npos);
  EXPECT_EQ(text.find("Ammo Capacity:"), std::string::npos);
  EXPECT_EQ(text.find("Impact Energy"), std::string::npos); // no bullet weight to derive it from
  // Matched as one piece to show that the fire rate follows the loaded count directly, with no
  // energy line between them.
  EXPECT_NE(text.find("Type Loaded: None\nAmmo loaded: 0\nFire rate: 60RPM\n"), std::string::npos);
}

// The total is for the whole stack: 100 x 16.5 g = 1650 g, printed as 1.65kg. Bullet and powder
// weights are shown before their factors, which are printed after them.
TEST_F(WeaponContentTest, TooltipOfAmmunitionWithFactors)
{
  InstallAndResolve();
  // Cartridge: 1.25 x 0.4 g powder + 1.5 x 8 g bullet + 4 g case = 16.5 g.
  EXPECT_EQ(AmmoTooltip(AmmoRef(0, 1), 100),
            "Ammo: 9mm Heavy\n"
            "Total Inventory Weight: 1.65kg\n"
            "Weight: 8.00g x 1.50\n"
            "Powder Weight: 0.40g x 1.25\n"
            "Case Weight: 4.00g\n"
            "Cartridge Weight: 16.50g\n"
            "Spread: 0.00\n"
            "Speed: 0.90x\n"
            "Base damage: 1.20x\n"
            "Armor piercing: 1.00x\n"
            "Piercing damage: 1.00x\n"
            "Projectile count: 1\n"
            "Explosive: No\n");
  // Weights are kept in kilograms and only the tooltip turns them into grams. The value comes from
  // several float products, so it is compared with a tolerance.
  EXPECT_FLOAT_EQ(mWeapons->GetCartridgeWeight(AmmoRef(0, 1)), 0.0165f);
}

// A count of 0 leaves out the total weight, and the bullet and powder lines have no factor here.
// The cartridge is 200 + 50 + 30 = 280 g. The mass, damage and range lines follow only when the
// sub-type is explosive.
TEST_F(WeaponContentTest, TooltipOfExplosiveAndGrappleSubTypes)
{
  InstallAndResolve();
  // Explosive mass = 0.2 kg bullet x 1.0 x ratio 0.5 = 0.1 kg.
  EXPECT_EQ(AmmoTooltip(AmmoRef(1, 2), 0),
            "Ammo: 40mm High Explosive\n"
            "Weight: 200.00g\n"
            "Powder Weight: 50.00g\n"
            "Case Weight: 30.00g\n"
            "Cartridge Weight: 280.00g\n"
            "Spread: 1.50\n"
            "Speed: 1.00x\n"
            "Base damage: 1.00x\n"
            "Armor piercing: 1.00x\n"
            "Piercing damage: 1.00x\n"
            "Projectile count: 1\n"
            "Explosive: Yes\n"
            "Explosive Mass: 100.00g\n"
            "Explosive Damage: 200.00\n"
            "Explosive Range: 100ft\n"
            "Explosive Range Terrain: 50ft\n");
  // Grapple ammunition gets one extra line, and the match fixes its place between the cartridge
  // weight and the spread.
  std::string hook = AmmoTooltip(AmmoRef(1, 3), 0);
  EXPECT_NE(hook.find("Cartridge Weight: 280.00g\nIs grapple ammo\nSpread: "), std::string::npos);
}

// Covers both halves at each end: the default pair, a sub-type of -1, a type one past the two
// installed, a sub-type one past the five installed, and a negative type. The result is a single
// line, without the total weight that a count of 3 would otherwise bring.
TEST_F(WeaponContentTest, TooltipOfAnAmmoRefOutsideTheLists)
{
  InstallAndResolve();
  for (AmmoRef ammo : {AmmoRef(), AmmoRef(0, -1), AmmoRef(2, 0), AmmoRef(0, 5), AmmoRef(-7, 0)})
    EXPECT_EQ(AmmoTooltip(ammo, 3), "Invalid Object\n") << ammo.mType << "/" << ammo.mSubType;
}

// Neither kind needs a name look-up registered by the test. Ammunition joins its two names with a
// colon, unlike the space in its tooltip, and an index past either list gives the same text as an
// unknown kind.
TEST_F(WeaponContentTest, ObjectNamesOfWeaponsAndAmmunition)
{
  InstallAndResolve();
  EXPECT_EQ(GetObjectName(ObjectID(eWeapon, 2)), "Machete");
  EXPECT_EQ(GetObjectName(ObjectID(eAmmo, AmmoRef(1, 2).Packed())), "40mm:High Explosive");
  EXPECT_EQ(GetObjectName(ObjectID(eWeapon, 4)), "Invalid Object");
  EXPECT_EQ(GetObjectName(ObjectID(eAmmo, AmmoRef(2, 0).Packed())), "Invalid Object");
  EXPECT_EQ(GetObjectName(ObjectID(eAmmo, AmmoRef(0, 5).Packed())), "Invalid Object");
}
