#pragma once
// Ten numbered slots of values to tune at run time: an integer, a float and a vector each, with
// the step the keys change them by. The keypad actions ("DebugKey0" to "DebugKey9", "DebugKeyPlus",
// "DebugKeyMinus", "DebugKeyMultiply", "DebugKeyDivide", "DebugKeyDecimal") change the selected
// slot and write the new value into the console; scripts read the vectors through gDebugKeys.
// Nothing is saved. One global instance, created by start-up. Main thread only.

#include "Shared/Foundation/Fpt3.h"

#include <angelscript.h>

#include <array>
#include <cstdint>
#include <string>

class InputAction;
class InputManager;

struct DebugValue
{
  int32_t mInt = 0;
  float mFloat = 0.0f;
  Fpt3 mVector;
  float mIncrement = 1.0f;
};

class DebugKeys
{
public:
  static constexpr uint32_t kSlotCount = 10;

  // Subscribes OnKey to the fifteen actions.
  void BindKeys(InputManager& input);
  // "DebugKeys @ gDebugKeys" and its GetFpt3, for the game's own modules.
  static void RegisterScriptInterface(AngelScript::asIScriptEngine* engine);

  // The vector of the slot; a slot of kSlotCount or more raises a script exception (when a
  // script is running) and reads as zero.
  Fpt3 GetFpt3(uint32_t slot) const;
  // Acts on a press of one of the actions and writes its console line; handled in every state.
  bool OnKey(InputAction& action, int state);
  // The change an action's name stands for, applied to the selected slot; the console line it
  // writes, empty for a name that is no debug key.
  std::string Apply(const std::string& action);

  std::array<DebugValue, kSlotCount> mValues;
  uint32_t mSelected = 0;
};

// The debug keys; null before start-up creates them and after shutdown.
extern DebugKeys* gDebugKeys;
