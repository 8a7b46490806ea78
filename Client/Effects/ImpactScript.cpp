// The script interface of the impact sets and the impact manager.
#include "Client/Effects/ImpactManager.h"

#include "Client/Effects/ImpactSet.h"
#include "Shared/Script/RegisterProperties.h"
#include "Shared/Script/RegistrationResult.h"

using namespace AngelScript;

// AngelScript parses each declaration as it is registered, so a type must be known before any
// member or signature that names it; this fixes the order of the calls below.
int ImpactManager::RegisterScriptInterface(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += RegisterScriptRefType<ImpactSet>(engine, "ImpactSet");
  result += RegisterProperties(engine, "ImpactSet",
                               {{"string mImpactSetName", asOFFSET(ImpactSet, mImpactSetName)},
                                {"string mBulletImpactSound", asOFFSET(ImpactSet, mBulletImpactSound)}});
  // Named by both setter declarations below, so it has to come before them.
  result += engine->RegisterFuncdef("void ImpactFunction(Fpt3,Fpt3,float)");
  result += engine->RegisterObjectMethod("ImpactSet", "void SetBulletImpactScript(ImpactFunction @)",
                                         asMETHOD(ImpactSet, SetBulletImpactScript), asCALL_THISCALL);
  // Without counting and without a factory, scripts can neither create a manager nor keep one
  // alive through a handle.
  result += engine->RegisterObjectType("ImpactManager", 0, asOBJ_REF | asOBJ_NOCOUNT);
  result += engine->RegisterObjectMethod("ImpactManager", "void AddImpactSet(ImpactSet @)",
                                         asMETHOD(ImpactManager, AddImpactSet), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("ImpactManager", "void SetExplosionScript(ImpactFunction @)",
                                         asMETHOD(ImpactManager, SetExplosionScript), asCALL_THISCALL);
  // Hands over the address of the pointer, not its value, so scripts follow gImpacts when it is
  // set or cleared later.
  result += engine->RegisterGlobalProperty("ImpactManager @ gImpacts", &gImpacts);
  return result.Get();
}
