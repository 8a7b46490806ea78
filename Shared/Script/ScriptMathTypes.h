#pragma once
// The script form of the math value types: Fpt3, Ipt3, Matrix and the rotation wrappers
// RotateX, RotateY, RotateZ that select Matrix's rotation constructors. Their behaviour is that
// of the C++ classes. Registered once by ScriptManager::Initialize, on the engine thread.

#include <angelscript.h>

void RegisterMathTypes(AngelScript::asIScriptEngine* engine);
