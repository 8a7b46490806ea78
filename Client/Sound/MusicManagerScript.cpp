// Script view of music tracks and the music manager.

#include "Client/Sound/MusicManager.h"
#include "Shared/Script/RegistrationResult.h"

#include <angelscript.h>

using namespace AngelScript;

int MusicManager::RegisterScriptInterface(asIScriptEngine* engine)
{
  // Each call's result is added to this collector and a failure does not stop the later ones.
  RegistrationResult result;
  // Registered first because the three MusicManager methods take handles to MusicFile, and
  // AngelScript rejects a declaration that names an unknown type.
  result += RegisterScriptRefType<MusicFile>(engine, "MusicFile");
  result += engine->RegisterObjectProperty("MusicFile", "string mFilename", asOFFSET(MusicFile, mFilename));
  result += engine->RegisterObjectProperty("MusicFile", "float mVolume", asOFFSET(MusicFile, mVolume));
  // With no reference counting, a handle that a script keeps does not keep the manager alive.
  result += engine->RegisterObjectType("MusicManager", 0, asOBJ_REF | asOBJ_NOCOUNT);
  const std::pair<const char*, asSFuncPtr> methods[] = {
    {"void AddMusic(MusicFile@)", asMETHOD(MusicManager, AddMusic)},
    {"void AddDeathMusic(MusicFile@)", asMETHOD(MusicManager, AddDeathMusic)},
    {"void AddDeathStartMusic(MusicFile@)", asMETHOD(MusicManager, AddDeathStartMusic)},
  };
  for (const auto& [declaration, method] : methods)
    result += engine->RegisterObjectMethod("MusicManager", declaration, method, asCALL_THISCALL);
  // The engine gets the address of the pointer, not its value, so scripts follow gMusic as it
  // changes and this may run while it is still null.
  result += engine->RegisterGlobalProperty("MusicManager @ gMusic", &gMusic);
  return result.Get();
}
