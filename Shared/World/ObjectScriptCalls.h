#pragma once
// The script calls a world object makes in both programs: making the instance of its type's
// script class (whose "void Initilize(ObjectRef @)" then learns the object), the per-frame calc
// function, and taking the method out of the delegate a script hands to EnableCalc. Every call
// runs on the script host's shared context under a time limit, so a script that never returns
// is stopped and logged; calls may nest inside a running script.
//
// Engine thread only (the client's main thread, the server's engine thread); needs gScript.

#include <angelscript.h>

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
// The method a delegate wraps, with one reference for the caller; the handle is released. Null
// for a null handle or a function that is no delegate.
AngelScript::asIScriptFunction* TakeDelegateMethod(AngelScript::asIScriptFunction* function);
} // namespace ObjectScriptCalls
