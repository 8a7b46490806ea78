// Script view of sound definitions, channels, sound objects and the sound manager.

#include "Client/Sound/SoundChannel.h"
#include "Client/Sound/SoundFile.h"
#include "Client/Sound/SoundObject.h"
#include "Client/Sound/SoundManager.h"
#include "Shared/Script/RegistrationResult.h"

#include <angelscript.h>

using namespace AngelScript;

namespace
{
// Exposes the fields by their memory offsets, so scripts read and write the C++ object directly.
// Each declared type must therefore match its member in size and layout, such as uint for
// uint32_t. The loaded sound, mSound, is not in the list and stays out of a script's reach.
int RegisterSoundFile(asIScriptEngine* engine)
{
  RegistrationResult result;
  // The type has to exist before properties can be attached to it.
  result += RegisterScriptRefType<SoundFile>(engine, "SoundFile");
  const std::pair<const char*, int> properties[] = {
    {"string mSoundName", asOFFSET(SoundFile, mSoundName)},
    {"string mFileName", asOFFSET(SoundFile, mFileName)},
    {"string mSubtitle", asOFFSET(SoundFile, mSubtitle)},
    {"float mFreqencyVar", asOFFSET(SoundFile, mFreqencyVar)},
    {"float mFreqency", asOFFSET(SoundFile, mFreqency)},
    {"float mVolume", asOFFSET(SoundFile, mVolume)},
    {"float mVolumeVar", asOFFSET(SoundFile, mVolumeVar)},
    {"float mPan", asOFFSET(SoundFile, mPan)},
    {"float mPanVar", asOFFSET(SoundFile, mPanVar)},
    {"uint mPriority", asOFFSET(SoundFile, mPriority)},
    {"float mMinDist", asOFFSET(SoundFile, mMinDist)},
    {"float mMaxDist", asOFFSET(SoundFile, mMaxDist)},
    {"bool m2D", asOFFSET(SoundFile, m2D)},
    {"uint mLoopStart", asOFFSET(SoundFile, mLoopStart)},
    {"uint mLoopEnd", asOFFSET(SoundFile, mLoopEnd)},
  };
  // A failed property does not end the loop; the failure shows up in the collected result.
  for (const auto& [declaration, offset] : properties)
    result += engine->RegisterObjectProperty("SoundFile", declaration, offset);
  return result.Get();
}

int RegisterSoundChannel(asIScriptEngine* engine)
{
  RegistrationResult result;
  // Scripts get no factory and no reference counting for channels, so they can neither create one
  // nor keep one alive.
  result += engine->RegisterObjectType("SoundChannel", 0, asOBJ_REF | asOBJ_NOCOUNT);
  result += engine->RegisterObjectProperty("SoundChannel", "bool mValidChannel", asOFFSET(SoundChannel, mValidChannel));
  return result.Get();
}
} // namespace

int SoundManager::RegisterScriptInterface(asIScriptEngine* engine)
{
  RegistrationResult result;
  // SoundFile must be known before the manager's methods below, whose declarations name it.
  result += RegisterSoundFile(engine);
  result += RegisterSoundChannel(engine);
  result += SoundObject::RegisterScriptInterface(engine);
  result += engine->RegisterObjectType("SoundManager", 0, asOBJ_REF | asOBJ_NOCOUNT);
  result += engine->RegisterObjectMethod("SoundManager", "void AddSound(SoundFile @)",
                                         asMETHOD(SoundManager, AddSound), asCALL_THISCALL);
  // Scripts reach ScriptGetSound under the name GetSound, because the C++ GetSound does not add
  // the reference that a returned handle needs.
  result += engine->RegisterObjectMethod("SoundManager", "SoundFile @ GetSound(const string &in)",
                                         asMETHOD(SoundManager, ScriptGetSound), asCALL_THISCALL);
  // Registering the pointer's address lets scripts see the manager that gSound points to at that
  // moment, even if it was null at registration.
  result += engine->RegisterGlobalProperty("SoundManager @ gSound", &gSound);
  return result.Get();
}
