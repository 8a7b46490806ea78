/*
 * Owns the script engine and the one context that script functions run on, and limits how long
 * they run. Initialize creates both and registers the interface, and Shutdown takes them down; in
 * between, callers prepare the context and call Execute. Execute asks the guard for admission and
 * sets a deadline, the line callback aborts a late run, and ReportStop logs it and tells the guard
 * when the called function is to blame. Nested runs re-enter Execute on the same context, so the
 * deadline fields are saved and put back around a run.
 */
#include "Shared/Script/ScriptManager.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/Random.h"
#include "Platform/Files/ContentPath.h"
#include "Platform/Files/ProgramFolder.h"
#include "Shared/Script/ModManager.h"
#include "Shared/Script/ScriptMathTypes.h"

#include <scriptarray.h>
#include <scripthandle.h>
#include <scriptmath.h>
#include <scriptstdstring.h>
#include <weakref.h>

#include <algorithm>
#include <cmath>

using namespace AngelScript;

ScriptManager* gScript = nullptr;

namespace
{
// 0 up to but not including n.
asUINT ScriptRandom(asUINT n)
{
  // Scales the random number by 1/32768 and then by n: a draw of 16384 with n = 6 gives 3.
  return static_cast<asUINT>(static_cast<float>(Random::Next()) * (1.0f / 32768.0f) * static_cast<float>(n));
}

float ScriptPow(float base, float exponent)
{
  return std::pow(base, exponent);
}
} // namespace

ScriptManager::ScriptManager(Side side) : mSide(side)
{
}

ScriptManager::~ScriptManager()
{
  Shutdown();
}

const char* ScriptManager::SideDefine() const
{
  return mSide == eServer ? "SERVER" : "CLIENT";
}

int ScriptManager::Initialize()
{
  mEngine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
  if (!mEngine)
  {
    LOG_ERROR("Could not create the script engine");
    return -1;
  }
  // Set before the registrations below, so that their errors reach the log.
  mEngine->SetMessageCallback(asFUNCTION(MessageCallback), this, asCALL_CDECL);
  mEngine->SetEngineProperty(asEP_STRING_ENCODING, 0);
  RegisterAddOns();
  // The add-ons keep every access bit; game types are hidden from modules without bit 1.
  mEngine->SetDefaultAccessMask(kGameAccess);
  RegisterGlobalFunctions();
  RegisterMathTypes(mEngine);
  // Must come before RegisterHost, whose function definitions name DataRecord@.
  RegisterDataRecord();
  RegisterHost();
  mContext = mEngine->CreateContext();
  return 0;
}

void ScriptManager::Shutdown()
{
  // The guard holds references to script functions, which have to be released while the engine
  // still exists.
  mGuard.Clear();
  if (mContext)
    mContext->Release();
  mContext = nullptr;
  if (mEngine)
    mEngine->ShutDownAndRelease();
  mEngine = nullptr;
}

void ScriptManager::RegisterAddOns()
{
  RegisterStdString(mEngine);
  RegisterScriptArray(mEngine, false);
  // Makes T[] in scripts mean array<T>.
  mEngine->RegisterDefaultArrayType("array<T>");
  RegisterScriptHandle(mEngine);
  RegisterScriptMath(mEngine);
  RegisterScriptWeakRef(mEngine);
}

void ScriptManager::RegisterGlobalFunctions()
{
  mEngine->RegisterGlobalFunction("uint Random(uint)", asFUNCTION(ScriptRandom), asCALL_CDECL);
  mEngine->RegisterGlobalFunction("float RandomFloat(float)", asFUNCTION(RandomFloat), asCALL_CDECL);
  mEngine->RegisterGlobalFunction("float Pow(float,float)", asFUNCTION(ScriptPow), asCALL_CDECL);
}

// Scripts never create a record: the host hands them one to fill or to read.
void ScriptManager::RegisterDataRecord()
{
  // Without reference counting, a handle kept by a script does not keep the record alive; its
  // lifetime is the host's affair.
  mEngine->RegisterObjectType("DataRecord", 0, asOBJ_REF | asOBJ_NOCOUNT);
  mEngine->RegisterObjectMethod("DataRecord", "void AddInt(int &in)", asMETHOD(PacketData, AddInt), asCALL_THISCALL);
  mEngine->RegisterObjectMethod("DataRecord", "void Addfloat(float &in)", asMETHOD(PacketData, AddFloat),
                                asCALL_THISCALL);
  mEngine->RegisterObjectMethod("DataRecord", "int GetInt()", asMETHOD(PacketData, GetInt), asCALL_THISCALL);
  mEngine->RegisterObjectMethod("DataRecord", "float GetFloat()", asMETHOD(PacketData, GetFloat), asCALL_THISCALL);
}

void ScriptManager::RegisterHost()
{
  mEngine->RegisterObjectType("ScriptManager", 0, asOBJ_REF | asOBJ_NOCOUNT);
  mEngine->RegisterFuncdef("int StandardFunction()");
  mEngine->RegisterFuncdef("int LoadRecordFunction(DataRecord@, uint)");
  mEngine->RegisterFuncdef("int SaveRecordFunction(DataRecord@)");
  mEngine->RegisterObjectMethod("ScriptManager", "void Log(const string &in)", asMETHOD(ScriptManager, LogScript),
                                asCALL_THISCALL);
  // The address of the pointer is registered, not its value, so gScript may be set after
  // Initialize and scripts see the current value.
  mEngine->RegisterGlobalProperty("ScriptManager @ gScript", &gScript);
}

int ScriptManager::Execute(double timeLimitSeconds)
{
  if (!mContext)
    return -1;
  // Read before the run, while it is still the entry function; after an abort the same call gives
  // the function where the run stopped.
  asIScriptFunction* called = mContext->GetFunction();
  const Clock::time_point start = Clock::now();
  // A refusal returns before any deadline field is touched, so there is nothing to restore.
  if (called != nullptr && !mGuard.Admit(called, start))
    return -1;
  const Clock::time_point outerDeadline = mDeadline;
  const double outerSeconds = mDeadlineSeconds;
  Clock::time_point ownDeadline = Clock::time_point::max();
  if (timeLimitSeconds > 0)
  {
    ownDeadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeLimitSeconds));
    // A nested run can only tighten the deadline: with 1 s left to the outer run, a limit of 5 s
    // changes nothing.
    if (ownDeadline < mDeadline)
    {
      mDeadline = ownDeadline;
      mDeadlineSeconds = timeLimitSeconds;
    }
  }
  // The callback costs time at script lines, so it is installed only when some deadline exists.
  // Nested runs share the context, so the run that installed it is also the one that removes it;
  // an inner run clearing it would leave the outer one unwatched.
  const bool installs = !mWatching && (mDeadline != Clock::time_point::max() ||
                                       mGuard.FrameDeadline() != Clock::time_point::max());
  if (installs)
  {
    mContext->SetLineCallback(asFUNCTION(LineCallback), this, asCALL_CDECL);
    mWatching = true;
  }

  // Cleared so that an abort from elsewhere is not taken for a timeout of an earlier run.
  mTimedOut = false;
  int state = mContext->Execute();

  // Copied before the outer values return, because the report needs the limit that was in force
  // during this run.
  const double limitSeconds = mDeadlineSeconds;
  mDeadline = outerDeadline;
  mDeadlineSeconds = outerSeconds;
  if (installs)
  {
    mContext->ClearLineCallback();
    mWatching = false;
  }

  if (state == asEXECUTION_FINISHED)
    return 0;
  if (state == asEXECUTION_EXCEPTION)
    ScriptException();
  else if (state == asEXECUTION_ABORTED && mTimedOut)
  {
    // Cleared again so that the enclosing run does not inherit this timeout.
    mTimedOut = false;
    ReportStop(called, start, ownDeadline, outerDeadline, limitSeconds);
  }
  return -1;
}

// Which deadline ended the run decides who is to blame: its own limit or the frame's time mark
// the called function; an enclosing run's limit is that run's to report.
void ScriptManager::ReportStop(asIScriptFunction* called, Clock::time_point start, Clock::time_point ownDeadline,
                               Clock::time_point outerDeadline, double limitSeconds)
{
  const Clock::time_point now = Clock::now();
  const std::string where = FunctionLocation(mContext->GetFunction(), mContext->GetLineNumber());
  // With an own deadline of 10.0 s and an outer one of 12.0 s, a stop at 10.1 s is the function's
  // own. A tie with the outer deadline also counts as its own.
  const bool ownLimit = ownDeadline <= now && ownDeadline <= outerDeadline;
  // The frame is blamed only if its time ended strictly before the enclosing deadline. When
  // neither flag is set, the stop is logged but the guard is not told.
  const bool frameSpent = !ownLimit && mGuard.FrameDeadline() <= now && mGuard.FrameDeadline() < outerDeadline;
  if (frameSpent)
    LOG_ERROR("Script stopped: the frame's script time ran out in " + where);
  else
    LOG_ERROR("Script stopped: it ran longer than " + std::to_string(static_cast<int>(limitSeconds * 1000)) +
              " ms in " + where);
  if ((ownLimit || frameSpent) && called != nullptr)
    mGuard.Stopped(called, start, now, ownLimit);
}

void ScriptManager::LineCallback(asIScriptContext* context, void* manager)
{
  ScriptManager* self = static_cast<ScriptManager*>(manager);
  // The frame deadline is read anew on every callback, so when a nested stop shortens the frame,
  // the outer run feels it as well.
  if (Clock::now() < std::min(self->mDeadline, self->mGuard.FrameDeadline()))
    return;
  // This flag is how Execute tells a timeout from other aborts.
  self->mTimedOut = true;
  context->Abort();
}

std::string ScriptManager::FunctionLocation(const asIScriptFunction* function, int line)
{
  if (!function)
    return "(no function):" + std::to_string(line);
  const char* section = function->GetScriptSectionName();
  const char* module = function->GetModuleName();
  // The declaration carries the object name but neither namespace nor parameter names.
  return std::string(section ? section : "") + " " + (module ? module : "") + " " +
         function->GetDeclaration(true, false, false) + ":" + std::to_string(line);
}

void ScriptManager::ScriptException()
{
  const asIScriptFunction* function = mContext->GetExceptionFunction();
  int line = mContext->GetExceptionLineNumber();
  const char* text = mContext->GetExceptionString();
  LOG_ERROR(std::string(text ? text : "") + " in " + FunctionLocation(function, line));
  // The callers, outermost last; a pushed outer run shows up as a level without a function.
  for (asUINT level = 1; level < mContext->GetCallstackSize(); ++level)
  {
    // Level 0 is skipped, as the line above has already logged the place of the exception.
    const asIScriptFunction* caller = mContext->GetFunction(level);
    if (caller)
      LOG_DETAIL("  called from " + FunctionLocation(caller, mContext->GetLineNumber(level)));
  }
}

void ScriptManager::StackTrace()
{
  LOG_ERROR("Stacktrace for above error: ");
  for (asUINT level = 0; level < mContext->GetCallstackSize(); ++level)
  {
    const asIScriptFunction* function = mContext->GetFunction(level);
    if (function)
      LOG_ERROR(FunctionLocation(function, mContext->GetLineNumber(level)));
  }
}

void ScriptManager::LogScript(const std::string& text)
{
  LOG_INFO("Script: " + text);
  if (mConsole)
    mConsole(text);
}

void ScriptManager::MessageCallback(const asSMessageInfo* message, void* manager)
{
  ScriptManager* self = static_cast<ScriptManager*>(manager);
  std::string column = std::to_string(message->col);
  // Compiler messages go to the console only while a typed line is running; the log gets them
  // regardless.
  if (self->mConsoleExecuting && self->mConsole)
    self->mConsole(std::string(message->message) + " at character: " + column);
  // Message types other than warning and information stay errors.
  int level = ErrorLog::eError;
  if (message->type == asMSGTYPE_WARNING)
    level = ErrorLog::eWarning;
  else if (message->type == asMSGTYPE_INFORMATION)
    level = ErrorLog::eDetail;
  ErrorLog::Write(__FILE_NAME__, "MessageCallback", __LINE__, level,
                  std::string(message->section ? message->section : "") + " (" + std::to_string(message->row) + ":" + column + ") " +
                    message->message);
}

int ScriptManager::RunClientScripts(ModManager& mods)
{
  struct StartupScript
  {
    const char* mName;
    // A reference, so that LoadModule stores the entry in the caller's ModManager and it remains
    // there after this function returns.
    ModScript& mScript;
  };
  StartupScript scripts[] = {
    {"data\\keybinds.as", mods.mKeyBindings},
    {"data\\fonts.as", mods.mFonts},
    {"data\\Startup\\Sounds\\Sounds.as", mods.mSounds},
  };
  for (StartupScript& script : scripts)
  {
    std::string path;
    ResolveContentPath(ProgramFolder(), script.mName, path);
    // The content name doubles as the module name, which keeps the three modules apart.
    int result = script.mScript.LoadModule(path, script.mName);
    if (result < 0)
      return result;
    // A script that throws or is stopped for time yields 0 here and the next one still runs; a
    // negative result of its own, or a failed preparation, ends the sequence.
    result = script.mScript.Run(mods.TimeLimit());
    if (result < 0)
      return result;
  }
  return 0;
}
