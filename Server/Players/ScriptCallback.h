#pragma once
// Runs one script callback of a player or quest on the script host, nested when a script is
// already running. `setArguments` fills the prepared context's arguments. A callback that throws
// or runs past its time is logged by the host and the caller goes on. Nothing runs without a
// script host or a function. Engine thread only.

#include "Shared/Script/ScriptCall.h"

namespace ScriptCallback
{
// How long one callback may run.
constexpr double kSeconds = 2.0;

template <class SetArguments>
void Run(AngelScript::asIScriptFunction* function, SetArguments setArguments)
{
  if (gScript == nullptr || function == nullptr)
    return;
  ScriptCall call(*gScript, function);
  if (!call.Ready())
    return;
  setArguments(call.Context());
  call.Execute(kSeconds);
}
} // namespace ScriptCallback
