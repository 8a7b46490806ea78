#pragma once
// A counted reference to a script type (a quest's script class): copies share the type with one
// more reference, the last one releases it. Engine thread only.

namespace AngelScript
{
class asITypeInfo;
}

class ScriptTypeHandle
{
public:
  ScriptTypeHandle() = default;
  ScriptTypeHandle(const ScriptTypeHandle& other);
  ScriptTypeHandle& operator=(const ScriptTypeHandle& other);
  ~ScriptTypeHandle();

  // Keeps the type (which arrives with a reference for us) and releases the one held before.
  void Take(AngelScript::asITypeInfo* type);
  AngelScript::asITypeInfo* Get() const { return mType; }

private:
  AngelScript::asITypeInfo* mType = nullptr;
};
