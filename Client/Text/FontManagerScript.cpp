// Script view of the fonts: the start-up fonts script picks the role fonts through gFonts.

#include "Client/Text/FontManager.h"
#include "Shared/Script/RegistrationResult.h"



using namespace AngelScript;

int FontManager::RegisterScriptInterface(asIScriptEngine* engine)
{
  RegistrationResult result;
  // Types come first because the declarations below name them. Without reference counting a script
  // handle does not keep a font or the manager alive.
  result += engine->RegisterObjectType("Font", 0, asOBJ_REF | asOBJ_NOCOUNT);
  result += engine->RegisterObjectType("FontManager", 0, asOBJ_REF | asOBJ_NOCOUNT);
  // Registered by offset, so a script assignment writes straight into the C++ member.
  result += engine->RegisterObjectProperty("FontManager", "Font @ mGUIFont", asOFFSET(FontManager, mGUIFont));
  result += engine->RegisterObjectProperty("FontManager", "Font @ mInfoFont", asOFFSET(FontManager, mInfoFont));
  result += engine->RegisterObjectProperty("FontManager", "Font @ mLargeHudFont", asOFFSET(FontManager, mLargeHudFont));
  result += engine->RegisterObjectProperty("FontManager", "Font @ mConsoleFont", asOFFSET(FontManager, mConsoleFont));
  result += engine->RegisterObjectProperty("FontManager", "Font @ mFloatingFont", asOFFSET(FontManager, mFloatingFont));
  result += engine->RegisterObjectMethod("FontManager", "Font @ GetFont(const string &in, float)",
                                         asMETHOD(FontManager, GetFont), asCALL_THISCALL);
  // Takes the address of the pointer, not of the manager, so scripts see whatever gFonts points to
  // when they run.
  result += engine->RegisterGlobalProperty("FontManager @ gFonts", &gFonts);
  return result.Get();
}
