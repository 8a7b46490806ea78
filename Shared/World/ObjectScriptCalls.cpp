/*
 * Runs a type's bound script functions through ScriptCall and handles the counts around them.
 * CreateScriptObject makes the instance that CallInitilize and CallCalc then take as the script's
 * "this". TakeCalcFunction picks the method that CallCalc can run later.
 */
#include "Shared/World/ObjectScriptCalls.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Script/ScriptCall.h"
#include "Shared/World/ObjectData.h"
#include "Shared/World/ObjectRef.h"

using namespace AngelScript;

namespace ObjectScriptCalls
{
void CallInitilize(const ObjectData& type, asIScriptObject* object, ObjectRefHolder& target, double seconds)
{
  if (type.mInitilize.Get() == nullptr)
    return;
  // Allocated on the heap because it is counted: a script that stores the handle keeps it alive
  // after the Release below.
  auto* self = new ObjectRef();
  self->Set(ObjectRef::eObject, &target);
  {
    ScriptCall initilize(*gScript, type.mInitilize.Get());
    if (initilize.Ready())
    {
      initilize.Context()->SetObject(object);
      initilize.Context()->SetArgObject(0, self);
      initilize.Execute(seconds);
    }
  }
  self->Release();
}

asIScriptObject* CreateScriptObject(const ObjectData& type, double seconds)
{
  ScriptCall factory(*gScript, type.mFactory.Get());
  if (factory.Execute(seconds) < 0)
    return nullptr;
  auto* object = static_cast<asIScriptObject*>(factory.Context()->GetReturnObject());
  // The context owns its return value and lets go of it when reused, so the caller needs a count
  // of its own.
  if (object != nullptr)
    object->AddRef();
  return object;
}

void CallCalc(asIScriptFunction* function, asIScriptObject* object, float dt, double seconds)
{
  ScriptCall call(*gScript, function);
  if (!call.Ready())
    return;
  call.Context()->SetObject(object);
  call.Context()->SetArgFloat(0, dt);
  call.Execute(seconds);
}

bool TakeCalcFunction(ScriptFunctionHandle& calc, asIScriptFunction* function, const std::string& typeName)
{
  // Gives null for a plain function. Only the method is kept, not the object bound to it, which is
  // why CallCalc is handed one.
  asIScriptFunction* method = function != nullptr ? function->GetDelegateFunction() : nullptr;
  if (method != nullptr)
  {
    // Counted before the delegate is released below, since that may drop the last other hold on
    // the method.
    method->AddRef();
    calc.Take(method);
  }
  else
    LOG_ERROR("EnableCalc of a " + typeName + " needs a method of its script class");
  if (function != nullptr)
    function->Release();
  return method != nullptr;
}

void SetMeshAnimation(std::vector<Matrix>& partMatrices, size_t parts, uint32_t part, const Matrix& transform)
{
  partMatrices.resize(parts);
  // Valid indices end at parts - 1: with 3 parts, 2 is stored and 3 is refused, though the list
  // has been resized already.
  if (part >= parts)
  {
    LOG_ERROR("Invalid mesh index used in SetMeshAnimation script call");
    return;
  }
  partMatrices[part] = transform;
}
} // namespace ObjectScriptCalls
