#pragma once
// A script host with the content registrations and fresh gWeapons and gArmors for each test, and
// helpers that run functions of the content fixtures in scripts/.

#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/UniversalObject.h"
#include "Shared/Content/WeaponManager.h"

#include "Shared/Script/ScriptTestSupport.h"

#include <memory>
#include <string>

class ContentTest : public ScriptTest
{
protected:
  void SetUp() override
  {
    ScriptTest::SetUp();
    mWeapons = std::make_unique<WeaponManager>();
    mArmors = std::make_unique<ArmorManager>();
    gWeapons = mWeapons.get();
    gArmors = mArmors.get();
    ASSERT_EQ(UniversalObject::RegisterScriptInterface(mScripts.Engine()), 0);
    ASSERT_EQ(WeaponManager::RegisterScriptInterface(mScripts.Engine()), 0);
    ASSERT_EQ(ArmorManager::RegisterScriptInterface(mScripts.Engine()), 0);
  }
  void TearDown() override
  {
    // Stored weapon types hold script functions: the managers go before the engine.
    gWeapons = nullptr;
    gArmors = nullptr;
    mWeapons.reset();
    mArmors.reset();
    ScriptTest::TearDown();
  }

  // Builds a fixture into the module "content" and runs its declared functions in order.
  void Install(const std::string& file, std::initializer_list<const char*> functions)
  {
    mModule = BuildFixture("content", file);
    ASSERT_NE(mModule, nullptr) << LogText();
    for (const char* function : functions)
      ASSERT_EQ(Call(function), 0) << function << "\n" << LogText();
  }

  // Runs a function of the module without arguments; -1 when it is missing or fails.
  int Call(const std::string& declaration)
  {
    AngelScript::asIScriptFunction* function = mModule->GetFunctionByDecl(declaration.c_str());
    if (!function || mScripts.Context()->Prepare(function) < 0)
      return -1;
    return mScripts.Execute();
  }
  // The return value of the last Call of a function returning a 32-bit value.
  uint32_t Returned() const { return mScripts.Context()->GetReturnDWord(); }
  bool ReturnedBool() const { return mScripts.Context()->GetReturnByte() != 0; }

  // Lines a function appended to a tooltip list, joined as a window would show them.
  static std::string Joined(const std::vector<std::string>& lines)
  {
    std::string text;
    for (const std::string& line : lines)
      text += line;
    return text;
  }

  // True when a line of the given function's log ends with the level prefix and text.
  bool LoggedBy(const std::string& function, const std::string& text) const
  {
    for (const std::string& line : LogLines())
      if (line.find(":" + function + ":") != std::string::npos && line.size() >= text.size() &&
          line.compare(line.size() - text.size(), text.size(), text) == 0)
        return true;
    return false;
  }
  size_t CountLogged(const std::string& text) const
  {
    size_t count = 0;
    for (const std::string& line : LogLines())
      count += line.find(text) != std::string::npos;
    return count;
  }

  std::unique_ptr<WeaponManager> mWeapons;
  std::unique_ptr<ArmorManager> mArmors;
  AngelScript::asIScriptModule* mModule = nullptr;
};
