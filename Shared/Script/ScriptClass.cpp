/*
 * Looks up a script class and its parameterless factory by name and hands both back in counted
 * handles. Modules are only searched, not created.
 */
#include "Shared/Script/ScriptClass.h"

#include "Shared/Script/ScriptManager.h"

#include <angelscript.h>

using namespace AngelScript;

ScriptClass ScriptClass::Find(const std::string& moduleName, const std::string& className)
{
  ScriptClass found;
  asIScriptContext* context = asGetActiveContext();
  asIScriptEngine* engine = context ? context->GetEngine() : gScript ? gScript->Engine() : nullptr;
  asIScriptModule* module = engine ? engine->GetModule(moduleName.c_str(), asGM_ONLY_IF_EXISTS) : nullptr;
  if (!module)
    return found;
  found.mModuleFound = true;
  int typeId = module->GetTypeIdByDecl(className.c_str());
  asITypeInfo* type = typeId > 0 ? engine->GetTypeInfoById(typeId) : nullptr;
  if (!type)
    return found;
  // The engine lends the type without a reference, while Take expects one to own.
  type->AddRef();
  found.mType.Take(type);
  // For a class Door this asks for "Door @Door()".
  asIScriptFunction* factory = type->GetFactoryByDecl((className + " @" + className + "()").c_str());
  if (factory)
    factory->AddRef();
  found.mFactory.Take(factory);
  return found;
}
