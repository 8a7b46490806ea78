#pragma once
// The program's one script engine and the one context every caller runs script functions on.
// Initialize registers the script library's add-ons and the shared types and functions; every
// other subsystem then registers its own types on Engine(). Scripts reach the host as gScript.
//
// Everything here belongs to the thread that owns the engine (the client's main thread, the
// server's engine thread); nothing is locked.

#include "Shared/Script/ScriptGuard.h"

#include <angelscript.h>

#include <chrono>
#include <functional>
#include <string>

class ModManager;

class ScriptManager
{
public:
  // The word scripts see defined, so install scripts can hold side-specific sections.
  enum Side
  {
    eClient, // "CLIENT"
    eServer, // "SERVER"
  };
  // Receives the lines a program shows in its console (the client's; the server has none).
  using ConsoleSink = std::function<void(const std::string&)>;

  // Access mask of everything registered after the add-ons and of every content module.
  static constexpr AngelScript::asDWORD kGameAccess = 1;

  explicit ScriptManager(Side side);
  virtual ~ScriptManager();
  ScriptManager(const ScriptManager&) = delete;
  ScriptManager& operator=(const ScriptManager&) = delete;

  // Creates the engine, registers the add-ons and the shared script interface, creates the
  // context. 0 (a failing registration reaches the log through the message callback), or -1
  // with a log line when the library cannot create an engine.
  int Initialize();
  // Releases the context, then the engine. Safe to call twice.
  void Shutdown();

  AngelScript::asIScriptEngine* Engine() const { return mEngine; }
  AngelScript::asIScriptContext* Context() const { return mContext; }
  Side GetSide() const { return mSide; }
  const char* SideDefine() const;

  // Runs the prepared context. 0 when the run finished; -1 when it ended in an exception
  // (logged by ScriptException), was suspended or aborted, or was refused by the guard (a
  // function stopped lately, a frame whose script time is spent). With a time limit above zero a
  // run still going after that many seconds is aborted and logged, and its function refused for
  // a while (ScriptGuard), so a script that never ends cannot hang the program.
  int Execute(double timeLimitSeconds = 0);

  // The server's frame: script calls between these share the frame's script time (ScriptGuard).
  void BeginFrame() { mGuard.BeginFrame(Clock::now()); }
  void EndFrame() { mGuard.EndFrame(); }

  // Logs the exception of the context: text, section, module, function and line, then the
  // callers as detail lines.
  void ScriptException();
  // Logs "Stacktrace for above error: " and every level of the context's call stack.
  void StackTrace();
  // gScript.Log(text): "Script: " + text in the log, the text itself in the console.
  void LogScript(const std::string& text);

  // Client start-up: builds and runs "data\keybinds.as", "data\fonts.as" and
  // "data\Startup\Sounds\Sounds.as" from the program folder into the mods' start-up entries,
  // in this order. 0, or the first negative result, after which the rest is not run.
  int RunClientScripts(ModManager& mods);

  // The client's console shows script log lines and, while it runs a typed line, compiler messages.
  void SetConsoleSink(ConsoleSink sink) { mConsole = std::move(sink); }
  void SetConsoleExecuting(bool executing) { mConsoleExecuting = executing; }

  // "section module declaration:line" of a function, as the exception and stack lines give it.
  static std::string FunctionLocation(const AngelScript::asIScriptFunction* function, int line);

private:
  static void MessageCallback(const AngelScript::asSMessageInfo* message, void* manager);
  static void LineCallback(AngelScript::asIScriptContext* context, void* manager);

  void RegisterAddOns();
  void RegisterGlobalFunctions();
  void RegisterDataRecord();
  void RegisterHost();

  using Clock = std::chrono::steady_clock;

  void ReportStop(AngelScript::asIScriptFunction* called, Clock::time_point start, Clock::time_point ownDeadline,
                  Clock::time_point outerDeadline, double limitSeconds);

  AngelScript::asIScriptEngine* mEngine = nullptr;
  AngelScript::asIScriptContext* mContext = nullptr;
  bool mConsoleExecuting = false;
  Side mSide;
  ConsoleSink mConsole;
  Clock::time_point mDeadline = Clock::time_point::max();
  double mDeadlineSeconds = 0; // the limit mDeadline came from, for the log line
  bool mTimedOut = false;
  bool mWatching = false; // the line callback is installed
  ScriptGuard mGuard;
};

// The program's script host; scripts see it as "ScriptManager @ gScript". Set by the program
// after it creates the manager.
extern ScriptManager* gScript;
