#pragma once
// A fresh log and an initialised script host for each test, and helpers that build the fixture
// scripts beside the tests into modules and call their functions.

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Script/ScriptManager.h"

#include "Support/TempFolder.h"

#include <scriptbuilder.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

inline std::string FixturePath(const std::string& name)
{
  return std::string(VOSTREL_TEST_SOURCE_DIR) + "/scripts/" + name;
}

class ScriptTest : public testing::Test
{
protected:
  explicit ScriptTest(ScriptManager::Side side = ScriptManager::eClient) : mScripts(side) {}

  void SetUp() override
  {
    ASSERT_TRUE(ErrorLog::Open(mFolder.File("Test.log")));
    mScripts.Initialize();
    gScript = &mScripts;
    mScripts.SetConsoleSink([this](const std::string& line) { mConsole.push_back(line); });
  }
  void TearDown() override
  {
    mScripts.Shutdown();
    gScript = nullptr;
    ErrorLog::Close();
  }

  std::vector<std::string> LogLines() const
  {
    std::vector<std::string> lines;
    std::istringstream in(mFolder.Read("Test.log"));
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }
  // True when a log line ends with ": " + the level prefix and text, as ErrorLog writes it.
  bool Logged(const std::string& text) const
  {
    for (const std::string& line : LogLines())
      if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
        return true;
    return false;
  }
  std::string LogText() const { return mFolder.Read("Test.log"); }

  // Builds source text (or a fixture file) into a module; null when it does not build.
  AngelScript::asIScriptModule* BuildText(const std::string& module, const std::string& source,
                                          AngelScript::asDWORD accessMask = ScriptManager::kGameAccess)
  {
    AngelScript::CScriptBuilder builder;
    if (builder.StartNewModule(mScripts.Engine(), module.c_str()) < 0)
      return nullptr;
    builder.GetModule()->SetAccessMask(accessMask);
    if (builder.AddSectionFromMemory((module + ".as").c_str(), source.c_str()) < 0)
      return nullptr;
    return builder.BuildModule() < 0 ? nullptr : builder.GetModule();
  }
  AngelScript::asIScriptModule* BuildFixture(const std::string& module, const std::string& file,
                                             AngelScript::asDWORD accessMask = ScriptManager::kGameAccess)
  {
    AngelScript::CScriptBuilder builder;
    if (builder.StartNewModule(mScripts.Engine(), module.c_str()) < 0)
      return nullptr;
    builder.GetModule()->SetAccessMask(accessMask);
    if (builder.AddSectionFromFile(FixturePath(file).c_str()) < 0)
      return nullptr;
    return builder.BuildModule() < 0 ? nullptr : builder.GetModule();
  }

  TempFolder mFolder;
  ScriptManager mScripts;
  std::vector<std::string> mConsole;
};
