#pragma once
// The base of every record type that scripts create with T(). A new object holds one reference,
// which its factory hands to the script engine; the last Release deletes it at once. The count is
// not atomic: script objects belong to the thread that owns the script engine.

#include <angelscript.h>

#include <cstdint>
#include <string>

class ScriptRef
{
public:
  virtual ~ScriptRef() = default;

  void AddRef();
  void Release();
  int32_t RefCount() const { return mRefCount; }

protected:
  ScriptRef() = default;
  // A copy is a new object: it starts with its own single reference.
  ScriptRef(const ScriptRef&) {}
  ScriptRef& operator=(const ScriptRef&) { return *this; }

private:
  int32_t mRefCount = 1;
};

// The factory of T(): a new record with its defaults and one reference.
template <class T>
T* CreateScriptRef()
{
  return new T();
}

// Registers T, derived from ScriptRef, as a counted script reference type: the type, its AddRef and
// Release behaviours and the factory "T@ f()". The caller then registers T's properties and
// methods. Returns the first negative registration result, else 0; the engine's message
// callback has logged the reason.
template <class T>
int RegisterScriptRefType(AngelScript::asIScriptEngine* engine, const std::string& typeName)
{
  using namespace AngelScript;
  int result = engine->RegisterObjectType(typeName.c_str(), 0, asOBJ_REF);
  if (result < 0)
    return result;
  result = engine->RegisterObjectBehaviour(typeName.c_str(), asBEHAVE_ADDREF, "void f()",
                                           asMETHODPR(T, AddRef, (), void), asCALL_THISCALL);
  if (result < 0)
    return result;
  result = engine->RegisterObjectBehaviour(typeName.c_str(), asBEHAVE_RELEASE, "void f()",
                                           asMETHODPR(T, Release, (), void), asCALL_THISCALL);
  if (result < 0)
    return result;
  std::string factory = typeName + "@ f()";
  result = engine->RegisterObjectBehaviour(typeName.c_str(), asBEHAVE_FACTORY, factory.c_str(),
                                           asFUNCTION(CreateScriptRef<T>), asCALL_CDECL);
  return result < 0 ? result : 0;
}
