// The script interface of Light.
#include "Client/Lights/Light.h"

#include "Shared/Script/RegisterProperties.h"
#include "Shared/Script/RegistrationResult.h"

using namespace AngelScript;

// Registers only the type name. This has to come before RegisterScriptType, whose properties and
// methods attach to an already known "Light".
int Light::RegisterRefType(asIScriptEngine* engine) { return RegisterScriptRefType<Light>(engine, "Light"); }

int Light::RegisterScriptType(asIScriptEngine* engine)
{
  RegistrationResult result;
  // The enum must exist before the property list below, because mLightType is declared with it.
  // Fpt3 and ObjectRef must likewise be known to the engine by then.
  result += engine->RegisterEnum("LightType");
  result += engine->RegisterEnumValue("LightType", "ePointLight", ePointLight);
  result += engine->RegisterEnumValue("LightType", "eSpotLight", eSpotLight);
  // Scripts read and write these fields directly at their offsets, so setting mDistance from a
  // script does not run SetDistance. Each declared type must match the C++ field's type and size,
  // and renaming a string breaks scripts that use the name.
  result += RegisterProperties(engine, "Light",
                               {{"Fpt3 mPosition", asOFFSET(Light, mPosition)},
                                {"Fpt3 mDirection", asOFFSET(Light, mDirection)},
                                {"ObjectRef mOwner", asOFFSET(Light, mOwner)},
                                {"Fpt3 mOffset", asOFFSET(Light, mOffset)},
                                {"LightType mLightType", asOFFSET(Light, mLightType)},
                                {"float mIntensity", asOFFSET(Light, mIntensity)},
                                {"float mDistance", asOFFSET(Light, mDistance)},
                                {"float mAttinuation", asOFFSET(Light, mAttinuation)},
                                {"float mAttenuationMin", asOFFSET(Light, mAttenuationMin)}});
  const std::pair<const char*, asSFuncPtr> methods[] = {
    {"void SetDistance(float, float)", asMETHOD(Light, SetDistance)},
    {"void Enable()", asMETHOD(Light, Enable)},
    {"void Disable()", asMETHOD(Light, Disable)},
  };
  for (const auto& [declaration, method] : methods)
    result += engine->RegisterObjectMethod("Light", declaration, method, asCALL_THISCALL);
  return result.Get();
}
