/*
 * Exposes the map and its region types to scripts and points gWorldMap at this map.
 * RegisterScriptInterface works from the inside out, because AngelScript resolves the type names
 * in a declaration when it is registered: ObjectPicker and RegionDepth come before SubRegionData,
 * which holds them, then RegionData, then WorldMap. The string and Fpt3 types used in the
 * declarations have to be known to the engine beforehand. Results pass through FirstFailure, so
 * the caller learns of the first error.
 */
#include "Server/WorldMap/WorldMap.h"

#include "Shared/Script/ScriptRef.h"

using namespace AngelScript;

namespace
{
// Keeps the first failing registration result.
class FirstFailure
{
public:
  // Results of 0 or more count as success. Later failures are often a consequence of the first, so
  // that one is kept: 5, -10, -12 leaves -10.
  void operator+=(int result)
  {
    if (result < 0 && mResult == 0)
      mResult = result;
  }
  int Get() const { return mResult; }

private:
  int mResult = 0;
};

// Returns the outer bound, not mBoundsMax; a loaded map has it 32 units further out.
Fpt3 GetWorldBoundsMax(WorldMap* map)
{
  return map->mOuterMax;
}

Fpt3 GetWorldBoundsMin(WorldMap* map)
{
  return map->mOuterMin;
}
} // namespace

int WorldMap::RegisterScriptInterface(asIScriptEngine* engine)
{
  gWorldMap = this;
  FirstFailure result;
  result += RegisterScriptRefType<ObjectPicker>(engine, "ObjectPicker");
  result += engine->RegisterObjectMethod("ObjectPicker", "void Add(const string &in, float)",
    asMETHOD(ObjectPicker, Add), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("ObjectPicker", "int GetObject(float)", asMETHOD(ObjectPicker, GetObject),
    asCALL_THISCALL);
  result += engine->RegisterObjectMethod("ObjectPicker", "int GetRandomObject()",
    asMETHOD(ObjectPicker, GetRandomObject), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("ObjectPicker", "ObjectPicker &opAssign(const ObjectPicker &in)",
    asMETHODPR(ObjectPicker, operator=, (const ObjectPicker&), ObjectPicker&), asCALL_THISCALL);

  // Registered without reference counting or a factory: scripts cannot create a RegionDepth and
  // reach it as the member mDepthChance of a SubRegionData, which holds its memory.
  result += engine->RegisterObjectType("RegionDepth", 0, asOBJ_REF | asOBJ_NOCOUNT);
  result += engine->RegisterObjectMethod("RegionDepth", "void Add(float, float)", asMETHOD(RegionDepth, Add),
    asCALL_THISCALL);

  result += RegisterScriptRefType<SubRegionData>(engine, "SubRegionData");
  result += engine->RegisterObjectProperty("SubRegionData", "string mSoilName", asOFFSET(SubRegionData, mSoilName));
  result += engine->RegisterObjectProperty("SubRegionData", "string mRiverbedName",
    asOFFSET(SubRegionData, mRiverbedName));
  result += engine->RegisterObjectProperty("SubRegionData", "float mFloraChance",
    asOFFSET(SubRegionData, mFloraChance));
  result += engine->RegisterObjectProperty("SubRegionData", "ObjectPicker mTopsoil", asOFFSET(SubRegionData, mTopsoil));
  result += engine->RegisterObjectProperty("SubRegionData", "ObjectPicker mRock", asOFFSET(SubRegionData, mRock));
  result += engine->RegisterObjectProperty("SubRegionData", "ObjectPicker mFlora", asOFFSET(SubRegionData, mFlora));
  result += engine->RegisterObjectProperty("SubRegionData", "RegionDepth mDepthChance",
    asOFFSET(SubRegionData, mDepthChance));

  result += RegisterScriptRefType<RegionData>(engine, "RegionData");
  result += engine->RegisterObjectMethod("RegionData", "void AddSubRegion(SubRegionData@)",
    asMETHOD(RegionData, AddSubRegion), asCALL_THISCALL);

  result += engine->RegisterObjectType("WorldMap", 0, asOBJ_REF | asOBJ_NOCOUNT);
  result += engine->RegisterObjectMethod("WorldMap", "void AddRegion(RegionData@)", asMETHOD(WorldMap, AddRegion),
    asCALL_THISCALL);
  // The engine keeps the address of the pointer, so scripts see whatever map gWorldMap points to
  // when they run.
  result += engine->RegisterGlobalProperty("WorldMap @ gWorldMap", &gWorldMap);
  result += engine->RegisterObjectMethod("WorldMap", "SubRegionData@ GetSubRegion(int, int, int)",
    asMETHOD(WorldMap, GetSubRegion), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("WorldMap", "Fpt3 GetWorldBoundsMax()", asFUNCTION(GetWorldBoundsMax),
    asCALL_CDECL_OBJFIRST);
  result += engine->RegisterObjectMethod("WorldMap", "Fpt3 GetWorldBoundsMin()", asFUNCTION(GetWorldBoundsMin),
    asCALL_CDECL_OBJFIRST);
  return result.Get();
}
