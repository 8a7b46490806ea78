/*
 * Lets key presses edit numbered slots of values while the game runs. One table maps action names
 * to a field and a step, and a single handler serves every action in it. OnKey passes the action's
 * name to Apply, which finds the table entry, moves the selection or changes the selected slot,
 * and returns a line for the console. Scripts read the vectors back through GetFpt3, so an edit
 * shows the next time a script asks.
 */
#include "Client/Console/DebugKeys.h"

#include "Client/Console/Console.h"
#include "Client/Input/InputManager.h"
#include "Shared/Foundation/TextHelpers.h"

using namespace AngelScript;

DebugKeys* gDebugKeys = nullptr;

namespace
{
enum class Field
{
  eInt,
  eX,
  eY,
  eZ,
  eFloat,
  eIncrement,
  eSelection,
  eSummary,
};

// What one key does: the field it changes and by how much (times the slot's increment for the
// float fields, a factor for the increment, a step for the integer and the selection).
struct DebugKey
{
  const char* mAction;
  Field mField;
  float mStep;
};

constexpr DebugKey kKeys[] = {
  {"DebugKey1", Field::eInt, 1.0f},        {"DebugKey3", Field::eInt, -1.0f},
  {"DebugKey4", Field::eX, -1.0f},         {"DebugKey6", Field::eX, 1.0f},
  {"DebugKey5", Field::eY, -1.0f},         {"DebugKey8", Field::eY, 1.0f},
  {"DebugKey7", Field::eZ, -1.0f},         {"DebugKey9", Field::eZ, 1.0f},
  {"DebugKey0", Field::eFloat, -1.0f},     {"DebugKey2", Field::eFloat, 1.0f},
  {"DebugKeyMinus", Field::eIncrement, 0.1f}, {"DebugKeyPlus", Field::eIncrement, 10.0f},
  {"DebugKeyMultiply", Field::eSelection, 1.0f}, {"DebugKeyDivide", Field::eSelection, -1.0f},
  {"DebugKeyDecimal", Field::eSummary, 0.0f},
};

std::string Decimals(float value)
{
  return FloatToString(value, 3);
}

// Both names are lowered, so the match ignores case. The result points into the constant table and
// stays valid; null means the name is no debug key.
const DebugKey* FindKey(const std::string& action)
{
  std::string name = ToLower(action);
  for (const DebugKey& key : kKeys)
    if (ToLower(key.mAction) == name)
      return &key;
  return nullptr;
}

void Change(DebugValue& value, Field field, float step)
{
  switch (field)
  {
  case Field::eInt:
    // The integer moves by whole steps and ignores the slot's increment.
    value.mInt += int32_t(step);
    break;
  case Field::eX:
    value.mVector.mX += step * value.mIncrement;
    break;
  case Field::eY:
    value.mVector.mY += step * value.mIncrement;
    break;
  case Field::eZ:
    value.mVector.mZ += step * value.mIncrement;
    break;
  case Field::eFloat:
    value.mFloat += step * value.mIncrement;
    break;
  case Field::eIncrement:
    // The increment is scaled, not added to: from 1, one press of minus gives 0.1, and DebugKey6
    // then moves x by 0.1.
    value.mIncrement *= step;
    break;
  // Nothing to change in the slot: Apply has already moved the selection, and the summary only
  // reports.
  case Field::eSelection:
  case Field::eSummary:
    break;
  }
}

std::string Describe(const DebugValue& value, Field field)
{
  switch (field)
  {
  case Field::eInt:
    return " int value: " + std::to_string(value.mInt);
  case Field::eX:
    return " Fpt.x value: " + Decimals(value.mVector.mX);
  case Field::eY:
    return " Fpt.y value: " + Decimals(value.mVector.mY);
  case Field::eZ:
    return " Fpt.z value: " + Decimals(value.mVector.mZ);
  case Field::eFloat:
    return " Float value: " + Decimals(value.mFloat);
  case Field::eIncrement:
    return " increment: " + Decimals(value.mIncrement);
  // With no text added, the console line just names the newly selected slot, such as "Debug set
  // 3".
  case Field::eSelection:
    return {};
  case Field::eSummary:
    break;
  }
  return " i: " + std::to_string(value.mInt) + " f: " + Decimals(value.mFloat) + " x: " + Decimals(value.mVector.mX) +
         " y: " + Decimals(value.mVector.mY) + " z: " + Decimals(value.mVector.mZ);
}
} // namespace

void DebugKeys::BindKeys(InputManager& input)
{
  for (const DebugKey& key : kKeys)
    input.GetAction(key.mAction).Subscribe(InputAction::Subscriber::Bind<&DebugKeys::OnKey>(this));
}

bool DebugKeys::OnKey(InputAction& action, int state)
{
  if (state != eInputPress)
    return true;
  std::string line = Apply(action.Name());
  if (!line.empty() && gConsole != nullptr)
    gConsole->AddItem(line);
  return true;
}

std::string DebugKeys::Apply(const std::string& action)
{
  const DebugKey* key = FindKey(action);
  if (key == nullptr)
    return {};
  // Adding kSlotCount keeps a step back from slot 0 in range: 0 + 10 - 1 is 9, and 9 % 10 selects
  // slot 9. From 9 a step forward gives 20 % 10, slot 0. The -1 relies on unsigned wrap-around.
  if (key->mField == Field::eSelection)
    mSelected = (mSelected + kSlotCount + uint32_t(int32_t(key->mStep))) % kSlotCount;
  // Taken after the selection has moved, so the line describes the new slot.
  DebugValue& value = mValues[mSelected];
  Change(value, key->mField, key->mStep);
  return "Debug set " + std::to_string(mSelected) + Describe(value, key->mField);
}

Fpt3 DebugKeys::GetFpt3(uint32_t slot) const
{
  if (slot < kSlotCount)
    return mValues[slot].mVector;
  // Outside a running script there is no active context, and the call just returns the zero
  // vector. SetException does not leave this function, so a value must be returned either way.
  if (asIScriptContext* context = asGetActiveContext())
    context->SetException(("Debug key slot " + std::to_string(slot) + " does not exist (0 to 9)").c_str());
  return Fpt3();
}

// The Fpt3 type must be registered first, since the method's declaration names it.
void DebugKeys::RegisterScriptInterface(asIScriptEngine* engine)
{
  engine->RegisterObjectType("DebugKeys", 0, asOBJ_REF | asOBJ_NOCOUNT);
  engine->RegisterObjectMethod("DebugKeys", "Fpt3 GetFpt3(uint)", asMETHOD(DebugKeys, GetFpt3), asCALL_THISCALL);
  engine->RegisterGlobalProperty("DebugKeys @ gDebugKeys", &gDebugKeys);
}
