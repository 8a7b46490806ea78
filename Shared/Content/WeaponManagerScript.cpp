// Script view of weapon types, attack modes, magazines, ammunition and the weapon manager.

#include "Shared/Script/RegisterProperties.h"
#include "Shared/Content/UniversalObject.h"
#include "Shared/Content/WeaponManager.h"

#include <angelscript.h>

#include <new>
#include <utility>

using namespace AngelScript;

namespace
{
// The script engine supplies the memory, so the object is built in place. The pointer comes last
// in all the constructors here to match asCALL_CDECL_OBJLAST.
void ConstructDamage(DamageData* self)
{
  new (self) DamageData();
}

// Piercing comes before blunt, the reverse of the order in which the properties are registered
// below. A script sees only two unnamed floats, so swapping them would change its damage values
// without any error.
void ConstructDamagePair(float piercing, float blunt, DamageData* self)
{
  new (self) DamageData(piercing, blunt);
}

void ConstructDamageFull(float piercing, float blunt, float armorPiercing, float piercedMult, DamageData* self)
{
  new (self) DamageData(piercing, blunt, armorPiercing, piercedMult);
}

// Has nothing to free, but AngelScript requires a destructor behaviour for a value type that is
// not registered as plain data.
void DestructDamage(DamageData*)
{
}

// Has to run before RegisterAttackModes, because MeleeAttack has a property of this type. The type
// itself is registered before its behaviours and members, which refer to it by name.
int RegisterDamageData(asIScriptEngine* engine)
{
  RegistrationResult result;
  // The size and flags tell AngelScript how to store the type and pass it by value in native
  // calls. The all-floats flag holds only while each member is a float; adding an integer or a
  // pointer means removing it.
  result += engine->RegisterObjectType("DamageData", sizeof(DamageData),
                                       asOBJ_VALUE | asGetTypeTraits<DamageData>() | asOBJ_APP_CLASS_ALLFLOATS);
  result += engine->RegisterObjectBehaviour("DamageData", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ConstructDamage),
                                            asCALL_CDECL_OBJLAST);
  result += engine->RegisterObjectBehaviour("DamageData", asBEHAVE_CONSTRUCT, "void f(float, float)",
                                            asFUNCTION(ConstructDamagePair), asCALL_CDECL_OBJLAST);
  result += engine->RegisterObjectBehaviour("DamageData", asBEHAVE_CONSTRUCT, "void f(float, float, float, float)",
                                            asFUNCTION(ConstructDamageFull), asCALL_CDECL_OBJLAST);
  result += engine->RegisterObjectBehaviour("DamageData", asBEHAVE_DESTRUCT, "void f()", asFUNCTION(DestructDamage),
                                            asCALL_CDECL_OBJLAST);
  // The explicit signature picks the copy assignment from the possible overloads of operator=.
  result += engine->RegisterObjectMethod("DamageData", "DamageData& opAssign(const DamageData &in other)",
                                         asMETHODPR(DamageData, operator=, (const DamageData&), DamageData&),
                                         asCALL_THISCALL);
  // Scripts read and write these fields directly at their offsets, so a declared type has to match
  // the C++ member's type exactly.
  result += RegisterProperties(engine, "DamageData",
                               {{"float mBluntDamage", asOFFSET(DamageData, mBluntDamage)},
                                {"float mPiercingDamage", asOFFSET(DamageData, mPiercingDamage)},
                                {"float mArmorPiercing", asOFFSET(DamageData, mArmorPiercing)},
                                {"float mPiercedDamageMult", asOFFSET(DamageData, mPiercedDamageMult)}});
  return result.Get();
}

// AngelScript does not know that the C++ kinds derive from AttackMode, so the shared fields are
// registered once for each script type. Offsets are taken from Mode itself, which keeps them right
// for the type being registered.
template <class Mode>
int RegisterAttackModeProperties(asIScriptEngine* engine, const char* type)
{
  return RegisterProperties(engine, type,
                            {{"float mAttackTime", asOFFSET(Mode, mAttackTime)},
                             {"string mAttackSound", asOFFSET(Mode, mAttackSound)},
                             {"string mAttackSound2D", asOFFSET(Mode, mAttackSound2D)},
                             {"float mEnduranceFired", asOFFSET(Mode, mEnduranceFired)}});
}

// Registers the two concrete kinds and the base they are handled through. The shared properties
// come at the end, once the three type names exist.
int RegisterAttackModes(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += RegisterScriptRefType<MeleeAttack>(engine, "MeleeAttack");
  // The first declaration names DamageData, which must already be known to the engine.
  result += RegisterProperties(engine, "MeleeAttack",
                               {{"DamageData mAttackDamage", asOFFSET(MeleeAttack, mAttackDamage)},
                                {"float mAttackRange", asOFFSET(MeleeAttack, mAttackRange)}});
  result += RegisterScriptRefType<ProjectileAttack>(engine, "ProjectileAttack");
  result += RegisterProperties(engine, "ProjectileAttack",
                               {{"float mProjectileSpeed", asOFFSET(ProjectileAttack, mProjectileSpeed)},
                                {"float mSpread", asOFFSET(ProjectileAttack, mSpread)},
                                {"float mRecoil", asOFFSET(ProjectileAttack, mRecoil)},
                                {"float mRecoilDecay", asOFFSET(ProjectileAttack, mRecoilDecay)},
                                {"float mScopeZoom", asOFFSET(ProjectileAttack, mScopeZoom)},
                                {"bool mHasScope", asOFFSET(ProjectileAttack, mHasScope)},
                                {"string mMuzzleFlash", asOFFSET(ProjectileAttack, mMuzzleFlash)}});
  // Scripts never create a bare attack mode; they hold the kinds through it.
  result += engine->RegisterObjectType("AttackMode", 0, asOBJ_REF);
  // The base has no factory, only reference counting, so a script can hold a handle to it but
  // cannot construct one. Without these two behaviours the engine would reject the counted type.
  result += engine->RegisterObjectBehaviour("AttackMode", asBEHAVE_ADDREF, "void f()",
                                            asMETHODPR(AttackMode, AddRef, (), void), asCALL_THISCALL);
  result += engine->RegisterObjectBehaviour("AttackMode", asBEHAVE_RELEASE, "void f()",
                                            asMETHODPR(AttackMode, Release, (), void), asCALL_THISCALL);
  // A field added to RegisterAttackModeProperties shows up on the base and on both kinds through
  // these three calls.
  result += RegisterAttackModeProperties<AttackMode>(engine, "AttackMode");
  result += RegisterAttackModeProperties<MeleeAttack>(engine, "MeleeAttack");
  result += RegisterAttackModeProperties<ProjectileAttack>(engine, "ProjectileAttack");
  return result.Get();
}

// Scripts name the ammunition by mAmmoEditorName. The resolved mAmmoType is not registered,
// because ResolveAmmoNames fills it in later on the stored copies.
int RegisterMagazine(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += RegisterScriptRefType<Magazine>(engine, "Magazine");
  // The names are what content scripts are written against, mIndivualReload with its spelling
  // included; renaming one here stops scripts that use it from compiling.
  result += RegisterProperties(engine, "Magazine",
                               {{"string mReloadSound", asOFFSET(Magazine, mReloadSound)},
                                {"string mActionSound", asOFFSET(Magazine, mActionSound)},
                                {"string mReloadSound2D", asOFFSET(Magazine, mReloadSound2D)},
                                {"string mActionSound2D", asOFFSET(Magazine, mActionSound2D)},
                                {"string mAmmoEditorName", asOFFSET(Magazine, mAmmoEditorName)},
                                {"float mEnduranceReload", asOFFSET(Magazine, mEnduranceReload)},
                                {"uint mClipSize", asOFFSET(Magazine, mClipSize)},
                                {"float mReloadTime", asOFFSET(Magazine, mReloadTime)},
                                {"bool mIndivualReload", asOFFSET(Magazine, mIndivualReload)},
                                {"float mActionTime", asOFFSET(Magazine, mActionTime)}});
  return result.Get();
}

// Needs AttackMode, Magazine and Fpt3 registered beforehand, since the method and funcdef
// declarations name them. The record's mIndex is not exposed, because it is assigned when gWeapons
// stores its copy.
int RegisterWeaponData(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += RegisterScriptRefType<WeaponData>(engine, "WeaponData");
  result += RegisterProperties(engine, "WeaponData",
                               {{"string mName", asOFFSET(WeaponData, mName)},
                                {"string mEditorName", asOFFSET(WeaponData, mEditorName)},
                                {"string mType", asOFFSET(WeaponData, mType)},
                                {"string mInfo", asOFFSET(WeaponData, mInfo)},
                                {"string mFeed", asOFFSET(WeaponData, mFeed)},
                                {"string mWeaponModel", asOFFSET(WeaponData, mWeaponModel)},
                                {"string mWeaponAnimation", asOFFSET(WeaponData, mWeaponAnimation)},
                                {"float mEncumbrence", asOFFSET(WeaponData, mEncumbrence)},
                                {"float mWeight", asOFFSET(WeaponData, mWeight)},
                                {"float mBasePrice", asOFFSET(WeaponData, mBasePrice)},
                                {"float mDurability", asOFFSET(WeaponData, mDurability)}});
  result += engine->RegisterObjectMethod("WeaponData", "void AddTrait(string, uint, float)",
                                         asMETHOD(WeaponData, AddTrait), asCALL_THISCALL);
  // Comes before SetFireEffect, whose declaration uses the name FireEffect. The engine accepts
  // only script functions with this exact signature for such a handle.
  result += engine->RegisterFuncdef("void FireEffect(Fpt3, Fpt3, Fpt3)");
  result += engine->RegisterObjectMethod("WeaponData", "void SetFireEffect(FireEffect@)",
                                         asMETHOD(WeaponData, SetFireEffect), asCALL_THISCALL);
  // A plain @ parameter passes one reference to the callee, which AddAttack gives back with
  // Release. Declaring it as @+ would make the engine release it too, one time too many.
  result += engine->RegisterObjectMethod("WeaponData", "void AddAttack(AttackMode@)", asMETHOD(WeaponData, AddAttack),
                                         asCALL_THISCALL);
  // The same ownership rule holds here: AddMagazine releases the handle it receives.
  result += engine->RegisterObjectMethod("WeaponData", "void AddMagazine(Magazine@)",
                                         asMETHOD(WeaponData, AddMagazine), asCALL_THISCALL);
  return result.Get();
}

// opCast from AttackMode: the same record with one more reference when it is of that kind.
template <class Kind>
Kind* CastAttack(AttackMode* mode)
{
  // Gives null for a null handle and for another kind, so casting a ProjectileAttack to
  // MeleeAttack yields a null handle and adds no reference.
  auto* kind = dynamic_cast<Kind*>(mode);
  if (kind)
    kind->AddRef();
  return kind;
}

// Serves both kinds. The engine passes the object's address unchanged as an AttackMode pointer, so
// AttackMode has to stay at the very start of MeleeAttack and ProjectileAttack; another base class
// placed before it would break this. The added reference belongs to the returned handle, and the
// script engine releases it.
AttackMode* UpcastAttack(AttackMode* mode)
{
  if (mode)
    mode->AddRef();
  return mode;
}

// Runs after RegisterAttackModes, as each declaration names two of its types.
int RegisterCasts(asIScriptEngine* engine)
{
  RegistrationResult result;
  // An implicit cast lets a script pass a MeleeAttack handle straight to AddAttack, which is
  // declared with AttackMode@.
  result += engine->RegisterObjectMethod("MeleeAttack", "AttackMode@ opImplCast()", asFUNCTION(UpcastAttack),
                                         asCALL_CDECL_OBJLAST);
  result += engine->RegisterObjectMethod("ProjectileAttack", "AttackMode@ opImplCast()", asFUNCTION(UpcastAttack),
                                         asCALL_CDECL_OBJLAST);
  // The way down is explicit: a script has to write cast<ProjectileAttack>(mode) and test the
  // result for null.
  result += engine->RegisterObjectMethod("AttackMode", "ProjectileAttack@ opCast()",
                                         asFUNCTION(CastAttack<ProjectileAttack>), asCALL_CDECL_OBJLAST);
  result += engine->RegisterObjectMethod("AttackMode", "MeleeAttack@ opCast()", asFUNCTION(CastAttack<MeleeAttack>),
                                         asCALL_CDECL_OBJLAST);
  return result.Get();
}

// Exposes what a script fills in. The index and the resolved mSubTypes are left out, since the
// manager sets them on its own copies.
int RegisterAmmoRecords(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += RegisterScriptRefType<AmmoData>(engine, "AmmoData");
  result += RegisterProperties(engine, "AmmoData",
                               {{"string mName", asOFFSET(AmmoData, mName)},
                                {"string mEditorName", asOFFSET(AmmoData, mEditorName)},
                                {"float mBulletWeight", asOFFSET(AmmoData, mBulletWeight)},
                                {"float mPowderWeight", asOFFSET(AmmoData, mPowderWeight)},
                                {"float mCaseWeight", asOFFSET(AmmoData, mCaseWeight)},
                                {"float mBasePrice", asOFFSET(AmmoData, mBasePrice)}});
  // Takes an editor name rather than a handle, so a script may list a sub-type before that
  // sub-type has been added; the name only has to exist when ResolveAmmoNames runs.
  result += engine->RegisterObjectMethod("AmmoData", "void AddSubType(const string &in)",
                                         asMETHOD(AmmoData, AddSubType), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("AmmoData", "void ClearSubTypes()", asMETHOD(AmmoData, ClearSubTypes),
                                         asCALL_THISCALL);

  result += RegisterScriptRefType<AmmoSubType>(engine, "AmmoSubType");
  // The weights here share their names with those of AmmoData but are factors, not kilograms: an
  // mBulletWeight of 1.5 makes the bullet half as heavy again. GetCartridgeWeight multiplies the
  // two.
  result += RegisterProperties(engine, "AmmoSubType",
                               {{"string mName", asOFFSET(AmmoSubType, mName)},
                                {"string mEditorName", asOFFSET(AmmoSubType, mEditorName)},
                                {"float mDamage", asOFFSET(AmmoSubType, mDamage)},
                                {"float mPiercingDamage", asOFFSET(AmmoSubType, mPiercingDamage)},
                                {"float mArmor", asOFFSET(AmmoSubType, mArmor)},
                                {"float mTerrain", asOFFSET(AmmoSubType, mTerrain)},
                                {"float mSpeed", asOFFSET(AmmoSubType, mSpeed)},
                                {"float mMinSpread", asOFFSET(AmmoSubType, mMinSpread)},
                                {"int mProjectileCount", asOFFSET(AmmoSubType, mProjectileCount)},
                                {"float mPriceMultiplier", asOFFSET(AmmoSubType, mPriceMultiplier)},
                                {"float mBulletWeight", asOFFSET(AmmoSubType, mBulletWeight)},
                                {"float mPowderWeight", asOFFSET(AmmoSubType, mPowderWeight)},
                                {"bool mExplosive", asOFFSET(AmmoSubType, mExplosive)},
                                {"bool mGrapple", asOFFSET(AmmoSubType, mGrapple)},
                                {"float mExplosiveMassRatio", asOFFSET(AmmoSubType, mExplosiveMassRatio)},
                                {"float mExplosiveRange", asOFFSET(AmmoSubType, mExplosiveRange)},
                                {"float mExplosiveRangeTerrain", asOFFSET(AmmoSubType, mExplosiveRangeTerrain)},
                                {"float mExplosiveDamage", asOFFSET(AmmoSubType, mExplosiveDamage)}});
  return result.Get();
}

// Gives scripts access to objects that C++ code owns. AmmoRef and ObjectID must be registered
// earlier, because the property declarations use them.
int RegisterCarriedObjects(asIScriptEngine* engine)
{
  RegistrationResult result;
  // Without counting, a script handle does not keep the object alive, so it must not be used after
  // the owner has removed the stack. There is no factory either, so scripts cannot create one.
  result += engine->RegisterObjectType("AmmoObject", 0, asOBJ_REF | asOBJ_NOCOUNT);
  // A stack's kind is its type id read as an AmmoRef (type in the low half).
  result += RegisterProperties(engine, "AmmoObject",
                               {{"AmmoRef mAmmo", asOFFSET(AmmoObject, mTypeID.mID)},
                                {"uint mCount", asOFFSET(AmmoObject, mCount)},
                                {"uint mInvID", asOFFSET(AmmoObject, mInvID)}});
  result += engine->RegisterObjectType("WeaponObject", 0, asOBJ_REF | asOBJ_NOCOUNT);
  // Here mAmmo is a member of its own, while mTypeID tells which weapon this is; in an AmmoObject
  // the type id itself is the ammunition.
  result += RegisterProperties(engine, "WeaponObject",
                               {{"uint mInvID", asOFFSET(WeaponObject, mInvID)},
                                {"ObjectID mTypeID", asOFFSET(WeaponObject, mTypeID)},
                                {"AmmoRef mAmmo", asOFFSET(WeaponObject, mAmmo)},
                                {"uint mAmmoCount", asOFFSET(WeaponObject, mAmmoCount)},
                                {"float mCondition", asOFFSET(WeaponObject, mCondition)}});
  return result.Get();
}

// Runs after the record types, because the Add methods take handles to them.
int RegisterManager(asIScriptEngine* engine)
{
  RegistrationResult result;
  const char* type = "WeaponManager";
  // The manager lives as long as C++ keeps it, so script handles to it are not counted.
  result += engine->RegisterObjectType(type, 0, asOBJ_REF | asOBJ_NOCOUNT);
  // StoreCopy releases the passed handle, and the script's own handle still points to the record,
  // now reset and ready for the next weapon.
  result += engine->RegisterObjectMethod(type, "void AddWeapon(WeaponData@)", asMETHOD(WeaponManager, AddWeapon),
                                         asCALL_THISCALL);
  // Declared as int, so a script can test for a result below 0; the ammunition lookups below are
  // declared as uint and need another test.
  result += engine->RegisterObjectMethod(type, "int GetWeaponID(const string &in)",
                                         asMETHOD(WeaponManager, GetWeaponID), asCALL_THISCALL);
  result += engine->RegisterObjectMethod(type, "uint GetWeaponCount()", asMETHOD(WeaponManager, GetWeaponCount),
                                         asCALL_THISCALL);
  // A failed GetWeaponID result passed on here becomes 4294967295, which is no valid index, so the
  // answer is -1 again.
  result += engine->RegisterObjectMethod(type, "int GetWeaponAmmoType(uint)",
                                         asMETHOD(WeaponManager, GetWeaponAmmoType), asCALL_THISCALL);
  result += engine->RegisterObjectMethod(type, "void AddAmmo(AmmoData@)", asMETHOD(WeaponManager, AddAmmo),
                                         asCALL_THISCALL);
  result += engine->RegisterObjectMethod(type, "void AddAmmoSubType(AmmoSubType@)",
                                         asMETHOD(WeaponManager, AddAmmoSubType), asCALL_THISCALL);
  // Results of -1 reach scripts as 4294967295 where the declaration says uint.
  result += engine->RegisterObjectMethod(type, "uint GetAmmoID(const string &in)", asMETHOD(WeaponManager, GetAmmoID),
                                         asCALL_THISCALL);
  result += engine->RegisterObjectMethod(type, "uint GetAmmoSubtypeID(const string &in)",
                                         asMETHOD(WeaponManager, GetAmmoSubtypeID), asCALL_THISCALL);
  result += engine->RegisterObjectMethod(type, "uint GetAmmotypeCount()", asMETHOD(WeaponManager, GetAmmotypeCount),
                                         asCALL_THISCALL);
  // An unknown type yields 4294967295 here, so a script should check the type before using the
  // result as a loop limit.
  result += engine->RegisterObjectMethod(type, "uint GetAmmoSubtypeCount(uint)",
                                         asMETHOD(WeaponManager, GetAmmoSubtypeCount), asCALL_THISCALL);
  // The name is overloaded, so the full signature, const and return type included, selects the C++
  // method. Scripts choose between the two by the type of the second argument.
  result += engine->RegisterObjectMethod(
    type, "uint GetAmmoSubtype(uint, uint)",
    asMETHODPR(WeaponManager, GetAmmoSubtype, (uint32_t, uint32_t) const, int32_t), asCALL_THISCALL);
  result += engine->RegisterObjectMethod(
    type, "uint GetAmmoSubtype(uint, const string &in)",
    asMETHODPR(WeaponManager, GetAmmoSubtype, (uint32_t, const std::string&) const, int32_t), asCALL_THISCALL);
  // The engine keeps the address of the pointer variable, so this can be registered while gWeapons
  // is still null. The variable must not move or go away while the engine exists.
  result += engine->RegisterGlobalProperty("WeaponManager @ gWeapons", &gWeapons);
  return result.Get();
}
} // namespace

// The order follows the names used in declarations: damage before attack modes, attack modes and
// magazines before weapons and casts, and the manager after the records it accepts. A failing step
// does not stop the later ones.
int WeaponManager::RegisterScriptInterface(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += RegisterDamageData(engine);
  result += RegisterAttackModes(engine);
  result += RegisterMagazine(engine);
  result += RegisterWeaponData(engine);
  result += RegisterCasts(engine);
  result += RegisterAmmoRecords(engine);
  result += RegisterCarriedObjects(engine);
  result += RegisterManager(engine);
  return result.Get();
}
