#pragma once
// A counted reference to a script function (a record's callback such as a weapon's fire effect):
// copies share the function with one more reference, the last one releases it. Engine thread only.

namespace AngelScript
{
class asIScriptFunction;
}

class ScriptFunctionHandle
{
public:
  ScriptFunctionHandle() = default;
  ScriptFunctionHandle(const ScriptFunctionHandle& other);
  ScriptFunctionHandle& operator=(const ScriptFunctionHandle& other);
  ~ScriptFunctionHandle();

  // Keeps the function (which arrives with a reference for us) and releases the one held before.
  void Take(AngelScript::asIScriptFunction* function);
  AngelScript::asIScriptFunction* Get() const { return mFunction; }

private:
  AngelScript::asIScriptFunction* mFunction = nullptr;
};
