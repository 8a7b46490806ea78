// The script interface of ParticleSystem.
#include "Client/Effects/ParticleSystem.h"

#include "Shared/Script/RegisterProperties.h"
#include "Shared/Script/RegistrationResult.h"

using namespace AngelScript;

// Exposes ParticleSystem to AngelScript, so that scripts can set up an effect and start, stop or
// finish it. The type name is registered first, then the data members by byte offset, then the
// methods through a declaration table, because the engine attaches members only to a type it
// already knows. The outcome of each step is gathered into one result, and a failure does not end
// the sequence early. Fpt3, ObjectRef, Matrix and string appear in the declarations, so they must
// be registered with the engine before this runs.
int ParticleSystem::RegisterScriptType(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += RegisterScriptRefType<ParticleSystem>(engine, "ParticleSystem");
  // Scripts read and write these members directly in the object's memory, and no setter runs on a
  // change. The engine cannot check an offset against its declaration, so the type in the string
  // must match the C++ member in size and layout. The quoted name is what scripts use: renaming a
  // C++ member changes only the asOFFSET argument, while changing the string breaks scripts that
  // use the old spelling.
  result += RegisterProperties(engine, "ParticleSystem",
                               {{"Fpt3 mOffset", asOFFSET(ParticleSystem, mOffset)},
                                {"ObjectRef mOwner", asOFFSET(ParticleSystem, mOwner)},
                                {"Fpt3 mPosition", asOFFSET(ParticleSystem, mPosition)},
                                {"Fpt3 mAccel", asOFFSET(ParticleSystem, mAccel)},
                                {"Fpt3 mInitialSpeed", asOFFSET(ParticleSystem, mInitialSpeed)},
                                {"float mSizeMin", asOFFSET(ParticleSystem, mSizeMin)},
                                {"float mSizeMax", asOFFSET(ParticleSystem, mSizeMax)},
                                {"float mInitialArea", asOFFSET(ParticleSystem, mInitialArea)},
                                {"float mDrag", asOFFSET(ParticleSystem, mDrag)},
                                {"float mLifeTime", asOFFSET(ParticleSystem, mLifeTime)},
                                {"float mLifeTimeRandomness", asOFFSET(ParticleSystem, mLifeTimeRandomness)},
                                {"uint mParticleCount", asOFFSET(ParticleSystem, mParticleCount)},
                                {"float mSpeedRandomness", asOFFSET(ParticleSystem, mSpeedRandomness)},
                                {"float mSpeedMin", asOFFSET(ParticleSystem, mSpeedMin)},
                                {"string mTexture", asOFFSET(ParticleSystem, mTexture)},
                                {"uint mTextureSheetX", asOFFSET(ParticleSystem, mTextureSheetX)},
                                {"uint mTextureSheetY", asOFFSET(ParticleSystem, mTextureSheetY)},
                                {"bool mOneShot", asOFFSET(ParticleSystem, mOneShot)},
                                {"bool mConeProjector", asOFFSET(ParticleSystem, mConeProjector)},
                                {"Matrix mConeDirection", asOFFSET(ParticleSystem, mConeDirection)},
                                {"float mConeAngle", asOFFSET(ParticleSystem, mConeAngle)},
                                {"bool mLit", asOFFSET(ParticleSystem, mLit)},
                                {"bool mProducesLight", asOFFSET(ParticleSystem, mProducesLight)},
                                {"bool mRandomInitialRotation", asOFFSET(ParticleSystem, mRandomInitialRotation)},
                                {"bool mDirectional", asOFFSET(ParticleSystem, mDirectional)},
                                {"bool mStrech", asOFFSET(ParticleSystem, mStrech)},
                                {"float mStrechFactor", asOFFSET(ParticleSystem, mStrechFactor)},
                                {"float mStrechFactorStart", asOFFSET(ParticleSystem, mStrechFactorStart)},
                                {"Fpt3 mLightIntensity", asOFFSET(ParticleSystem, mLightIntensity)},
                                {"float mLightDistance", asOFFSET(ParticleSystem, mLightDistance)},
                                {"float mLightAttinuation", asOFFSET(ParticleSystem, mLightAttinuation)},
                                {"float mAmbientLightingDistance", asOFFSET(ParticleSystem, mAmbientLightingDistance)}});
  // asMETHOD takes a method's address by name alone, so adding an overload of one of these would
  // make its entry ambiguous; asMETHODPR, which spells out the signature, would then be needed.
  const std::pair<const char*, asSFuncPtr> methods[] = {
    {"void AddKey(float, float, float, float, float, float)", asMETHOD(ParticleSystem, AddKey)},
    {"void AddAlphaMultipliedKey(float, float, float, float, float, float)",
     asMETHOD(ParticleSystem, AddAlphaMultipliedKey)},
    {"void Initialize()", asMETHOD(ParticleSystem, Initialize)},
    {"void Enable()", asMETHOD(ParticleSystem, Enable)},
    {"void Disable()", asMETHOD(ParticleSystem, Disable)},
    {"void Finish()", asMETHOD(ParticleSystem, Finish)},
  };
  // RegisterObjectMethod gives a function id of zero or more on success and a negative code on
  // failure, so successful calls also feed non-zero values into the result.
  for (const auto& [declaration, method] : methods)
    result += engine->RegisterObjectMethod("ParticleSystem", declaration, method, asCALL_THISCALL);
  // MainLoop::RegisterScriptInterface ignores this value, so a failure here does not stop start-up
  // by itself.
  return result.Get();
}
