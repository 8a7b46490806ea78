// Script lines typed into the console, run by the client's script host with the console's and
// the debug keys' registrations.
#include "ConsoleFixture.h"

#include "Client/Console/DebugKeys.h"
#include "Shared/Script/ScriptManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace AngelScript;

namespace
{
// Runs typed lines through the same path as a player's: characters into the input line, a return
// to submit, the script host, and its output back into the console's history. The host is
// initialized first because both registrations need its engine.
class ConsoleScriptTest : public ConsoleFixture
{
protected:
  ConsoleScriptTest()
  {
    EXPECT_EQ(mScripts.Initialize(), 0);
    gScript = &mScripts;
    // Printed values and compiler messages come back through this sink, so the tests can read them
    // from the history like other console lines.
    mScripts.SetConsoleSink([](const std::string& text) { gConsole->AddItem(text); });
    Console::RegisterScriptInterface(mScripts.Engine());
    DebugKeys::RegisterScriptInterface(mScripts.Engine());
    gDebugKeys = &mDebugKeys;
    // Outside a game a typed line is only echoed and no script would run.
    gGameState = eInGame;
  }
  ~ConsoleScriptTest() override
  {
    // Both globals point at members of this fixture and are cleared before those are destroyed.
    gDebugKeys = nullptr;
    gScript = nullptr;
  }

  // What the console shows after the typed line, its echo left out.
  std::vector<std::string> Run(const std::string& line)
  {
    // The submitted line is echoed first, at the index that was the old size. With 3 lines held
    // the echo is at 3 and the result starts at 4. This needs an echo of exactly one line: a line
    // long enough to wrap would leave its continuation in the result.
    size_t before = mConsole.History().size();
    OpenConsole();
    // The return character submits the line and also closes the console, so each call of Run has
    // to open it again.
    Type(line + "\r");
    EXPECT_FALSE(mConsole.IsOpen());
    std::vector<std::string> shown(mConsole.History().begin() + long(before) + 1, mConsole.History().end());
    return shown;
  }

  ScriptManager mScripts{ScriptManager::eClient};
  DebugKeys mDebugKeys;
};

bool AnyContains(const std::vector<std::string>& lines, const std::string& part)
{
  for (const std::string& line : lines)
    if (line.find(part) != std::string::npos)
      return true;
  return false;
}
} // namespace

TEST_F(ConsoleScriptTest, PrintShowsValuesAsTheStreamFormatsThem)
{
  struct Case
  {
    std::string mCode;
    std::vector<std::string> mShown;
  };
  // A bool shows as 1 or 0, the uint keeps its unsigned value, and a fraction is cut to six
  // significant digits, 0.333333 for a third. Print without arguments and a bare @ show no line at
  // all, not an empty one.
  const Case cases[] = {
    {"@Print(true)", {"1"}},
    {"@Print(false)", {"0"}},
    {"@Print(-7)", {"-7"}},
    {"@uint u = 0xFFFFFFFF; Print(u)", {"4294967295"}},
    {"@Print(0.1f)", {"0.1"}},
    {"@Print(1.0/3)", {"0.333333"}},
    {"@Print()", {}},
    {"@Print(\"text\")", {"text"}},
    {"@gConsole.AddItem(\"added\")", {"added"}},
    {"@", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run(c.mCode), c.mShown) << c.mCode;
}

TEST_F(ConsoleScriptTest, GameTypesAndBrokenLinesFailToCompileWithTheirMessage)
{
  // Fpt3 is not known to console lines, neither as a variable nor as a return value; the other two
  // are broken code. The missing exception line shows that they failed in the compiler and never
  // ran.
  for (const char* code : {"@Fpt3 p;", "@gDebugKeys.GetFpt3(0);", "@Print(", "@int x = \"a\";"})
  {
    std::vector<std::string> shown = Run(code);
    EXPECT_TRUE(AnyContains(shown, " at character: ")) << code;
    EXPECT_FALSE(AnyContains(shown, "A script exception was raised.")) << code;
  }
}

TEST_F(ConsoleScriptTest, ExceptionsAndEndlessLoopsAreStoppedAndReported)
{
  // A division by zero, a loop that the host must break off, and a call on a null handle. Without
  // the limit on running time the second would hang the test.
  for (const char* code : {"@int z = 0; Print(1 / z);", "@while (true) {}", "@gAdmin.BanList(); Console@ c; c.AddItem(\"x\");"})
    EXPECT_TRUE(AnyContains(Run(code), "A script exception was raised.")) << code;
  // The console's compiler messages end with the line: later messages only reach the log.
  asIScriptModule* module = mScripts.Engine()->GetModule("other", asGM_ALWAYS_CREATE);
  // This module is built directly on the engine and not typed, and Print is not visible to it. The
  // build fails, but its message must not appear in the console.
  module->AddScriptSection("other", "void f() { Print(1); }");
  size_t before = mConsole.History().size();
  EXPECT_LT(module->Build(), 0);
  EXPECT_EQ(mConsole.History().size(), before);
}

TEST_F(ConsoleScriptTest, OrdinaryModulesSeeTheDebugKeysButNotTheConsole)
{
  struct Case
  {
    const char* mCode;
    bool mBuilds;
  };
  // The first three use names kept for console lines and must not build. The last shows that Fpt3
  // and the debug keys, which a console line cannot combine, are there for game scripts.
  const Case cases[] = {
    {"void f() { Print(1); }", false},
    {"void f() { gConsole.AddItem(\"x\"); }", false},
    {"void f() { gAdmin.BanList(); }", false},
    {"Fpt3 f() { return gDebugKeys.GetFpt3(0); }", true},
  };
  for (const Case& c : cases)
  {
    // The flag replaces a module of the same name, so no case sees the code of the one before. The
    // access mask has to be set before Build, which looks the names up.
    asIScriptModule* module = mScripts.Engine()->GetModule("mod", asGM_ALWAYS_CREATE);
    module->SetAccessMask(ScriptManager::kGameAccess);
    module->AddScriptSection("mod", c.mCode);
    EXPECT_EQ(module->Build() >= 0, c.mBuilds) << c.mCode;
  }
}

TEST_F(ConsoleScriptTest, AdministratorCommandsGoToTheServerAsTheyAreWritten)
{
  struct Case
  {
    std::string mCode;
    std::vector<uint8_t> mBytes;
  };
  // Puts a text behind the leading bytes. The closing zero must be part of the text handed in,
  // since a std::string does not count its own terminator.
  auto bytes = [](std::initializer_list<uint8_t> head, const std::string& tail) {
    std::vector<uint8_t> all(head);
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // The commands share the first byte 16 and are told apart by the second, 0 to 6. Texts follow
  // with a closing zero and a bool as one byte, so Noclip for "Al" with true is 16, 0, A, l, 0, 1.
  // An empty reason is still sent, as a lone zero.
  const Case cases[] = {
    {"@gAdmin.Noclip(\"Al\", true)", {16, 0, 'A', 'l', 0, 1}},
    {"@gAdmin.NoclipRestriction(\"Al\", false)", {16, 1, 'A', 'l', 0, 0}},
    {"@gAdmin.Slay(\"Bob\",\"by lightning\")", bytes({16, 2, 'B', 'o', 'b', 0}, std::string("by lightning") + '\0')},
    {"@gAdmin.Kick(\"Al\", \"bye\")", {16, 3, 'A', 'l', 0, 'b', 'y', 'e', 0}},
    {"@gAdmin.Ban(\"Al\", \"\")", {16, 4, 'A', 'l', 0, 0}},
    {"@gAdmin.Unban(\"Al\")", {16, 5, 'A', 'l', 0}},
    {"@gAdmin.BanList()", {16, 6}},
  };
  for (const Case& c : cases)
  {
    mSent.clear();
    Run(c.mCode);
    ASSERT_EQ(mSent.size(), 1u) << c.mCode;
    EXPECT_EQ(mSent[0], c.mBytes) << c.mCode;
  }
  // The last case is still in mSent: a command without arguments is just its two leading bytes.
  EXPECT_EQ(mSent[0].size(), 2u);
}

TEST_F(ConsoleScriptTest, ReadingAMissingDebugSlotRaisesAScriptException)
{
  // Slot 9 is the last one. Three different values make sure that the script reads mZ and not a
  // neighbour.
  mDebugKeys.mValues[9].mVector = Fpt3(1, 2, 3);
  asIScriptModule* module = mScripts.Engine()->GetModule("mod", asGM_ALWAYS_CREATE);
  module->SetAccessMask(ScriptManager::kGameAccess);
  module->AddScriptSection("mod", "float Read(uint slot) { return gDebugKeys.GetFpt3(slot).mZ; }");
  ASSERT_GE(module->Build(), 0);
  asIScriptFunction* read = module->GetFunctionByName("Read");
  asIScriptContext* context = mScripts.Context();
  // The last valid slot, the first one past the end, and the largest uint, which would be -1 if it
  // were taken as signed.
  for (uint32_t slot : {9u, 10u, 0xFFFFFFFFu})
  {
    // A context has to be prepared again after each run, whether it finished or ended in an
    // exception.
    context->Prepare(read);
    context->SetArgDWord(0, slot);
    int state = context->Execute();
    if (slot == 9u)
    {
      ASSERT_EQ(state, asEXECUTION_FINISHED);
      EXPECT_EQ(context->GetReturnFloat(), 3.0f);
    }
    else
      EXPECT_EQ(state, asEXECUTION_EXCEPTION) << slot;
  }
  context->Unprepare();
}
