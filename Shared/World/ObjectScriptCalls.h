#pragma once
// The script calls a world object makes in both programs: making the instance of its type's
// script class (whose "void Initilize(ObjectRef @)" then learns the object), the per-frame calc
// function, and the script methods EnableCalc and SetMeshAnimation. Every call
// runs on the script host's shared context under a time limit, so a script that never returns
// is stopped and logged; calls may nest inside a running script.
//
// Engine thread only (the client's main thread, the server's engine thread); needs gScript.

#include "Shared/Foundation/Matrix.h"
#include "Shared/Script/ScriptFunctionHandle.h"

#include <angelscript.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ObjectData;
class ObjectRefHolder;

namespace ObjectScriptCalls
{
// The instance of the type's script class with one reference for the caller; null when the
// factory failed or made nothing.
AngelScript::asIScriptObject* CreateScriptObject(const ObjectData& type, double seconds);
// The class's "void Initilize(ObjectRef @)", when it has one, on the instance with a new
// reference to the target (the script keeps its own if it stores the handle).
void CallInitilize(const ObjectData& type, AngelScript::asIScriptObject* object, ObjectRefHolder& target,
                   double seconds);
// Calls the calc function on the script object with the frame time.
void CallCalc(AngelScript::asIScriptFunction* function, AngelScript::asIScriptObject* object, float dt,
              double seconds);
// "void EnableCalc(CalcFunction@)": keeps the method the delegate wraps as the object's calc
// function and releases the handle; true when it was kept. A null handle or a function that is
// no delegate is refused with a log line naming the type.
bool TakeCalcFunction(ScriptFunctionHandle& calc, AngelScript::asIScriptFunction* function,
                      const std::string& typeName);
// "void SetMeshAnimation(uint, Matrix &in)": sizes the list to the model's part count (identity
// for new entries) and stores the matrix of the part; an index past the parts logs "Invalid mesh
// index used in SetMeshAnimation script call".
void SetMeshAnimation(std::vector<Matrix>& partMatrices, size_t parts, uint32_t part, const Matrix& transform);
} // namespace ObjectScriptCalls
