/*
 * Runs an import script through AngelScript and converts the jobs it hands over. The calls go in
 * the order Initialize, LoadModule, Prepare, ExecuteFunction, as the later ones need the mEngine,
 * mContext and mEntry that the earlier ones stored. While the script runs it calls back into
 * ProcessModel, whose failures raise mFailedJobs but don't stop the script, so a caller has to
 * look at FailedJobs as well as the result.
 */
#include "Tekkel/Convert/ImportScript.h"

#include <scriptarray.h>
#include <scriptbuilder.h>
#include <scriptstdstring.h>

#include "Shared/Foundation/ErrorLog.h"
#include "Tekkel/Convert/ModelData.h"
#include "Tekkel/Convert/TkelWriter.h"

using namespace AngelScript;

namespace
{
void Log(const char* function, unsigned line, int level, const std::string& text)
{
  ErrorLog::Write("ImportScript", function, line, level, text);
}
} // namespace

ImportScript::~ImportScript()
{
  Release();
}

void ImportScript::MessageCallback(const asSMessageInfo* message, void*)
{
  int level = ErrorLog::eError;
  if (message->type == asMSGTYPE_WARNING)
    level = ErrorLog::eWarning;
  else if (message->type == asMSGTYPE_INFORMATION)
    level = ErrorLog::eDetail;
  Log("MessageCallback", __LINE__, level,
      std::string(message->section) + " (" + std::to_string(message->row) + ":" + std::to_string(message->col) + ") " +
        message->message);
}

int ImportScript::Initialize()
{
  mEngine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
  // Gives 0 even without an engine; LoadModule then finds none and returns -1.
  if (!mEngine)
    return 0;
  // Set first so that errors in the registrations below reach the log too.
  mEngine->SetMessageCallback(asFUNCTION(MessageCallback), nullptr, asCALL_CDECL);
  mEngine->SetEngineProperty(asEP_STRING_ENCODING, 0);
  // The import types name string in their declarations, and ProcessModel's declaration names
  // ModelData, so this order matters.
  RegisterStdString(mEngine);
  RegisterScriptArray(mEngine, true);
  RegisterImportScriptTypes(mEngine);
  mEngine->RegisterGlobalFunction("void ProcessModel(ModelData @)", asMETHOD(ImportScript, ProcessModel),
                                  asCALL_THISCALL_ASGLOBAL, this);
  mContext = mEngine->CreateContext();
  return 0;
}

int ImportScript::LoadModule(const std::string& fileName, const std::string& moduleName)
{
  const char* function = "ImportScript::LoadModule";
  CScriptBuilder builder;
  if (!mEngine || builder.StartNewModule(mEngine, moduleName.c_str()) < 0)
  {
    Log(function, __LINE__, ErrorLog::eError, "Unrecoverable error while starting a new module.");
    return -1;
  }
  if (builder.AddSectionFromFile(fileName.c_str()) < 0 || builder.BuildModule() < 0)
  {
    Log(function, __LINE__, ErrorLog::eError, "Please correct the errors in the script and try again.");
    return -1;
  }
  mEntry = builder.GetModule()->GetFunctionByDecl("int TkelScript()");
  if (!mEntry)
  {
    Log(function, __LINE__, ErrorLog::eError,
        "The script must have the function 'int TkelScript()'. Please add it and try again.");
    return -1;
  }
  return 0;
}

int ImportScript::Prepare()
{
  if (!mContext || !mEntry)
    return -1;
  return mContext->Prepare(mEntry) < 0 ? -1 : 0;
}

int ImportScript::ExecuteFunction()
{
  int state = mContext->Execute();
  if (state == asEXECUTION_FINISHED)
  {
    // The return value arrives unsigned; as int, 0xFFFFFFFF reads as -1. Positive results count as
    // success.
    int result = int(mContext->GetReturnDWord());
    if (result < 0)
    {
      Log("ImportScript::ExecuteFunction", __LINE__, ErrorLog::eError, "Script failed with error code:" + std::to_string(result));
      return result;
    }
    return 0;
  }
  if (state == asEXECUTION_EXCEPTION)
  {
    ScriptException();
    return -1;
  }
  return 0;
}

void ImportScript::ScriptException()
{
  const asIScriptFunction* function = mContext->GetExceptionFunction();
  std::string where;
  // Section and module names can be null, which std::string doesn't accept.
  if (function)
    where = std::string(function->GetScriptSectionName() ? function->GetScriptSectionName() : "") + " " +
            (function->GetModuleName() ? function->GetModuleName() : "") + " " +
            function->GetDeclaration(true, false, false);
  Log("ImportScript::ScriptException", __LINE__, ErrorLog::eError,
      std::string(mContext->GetExceptionString()) + " in " + where + ":" +
        std::to_string(mContext->GetExceptionLineNumber()));
}

void ImportScript::Release()
{
  if (mContext)
    mContext->Release();
  mContext = nullptr;
  // The entry belongs to a module that goes away with the engine.
  mEntry = nullptr;
  if (mEngine)
    mEngine->ShutDownAndRelease();
  mEngine = nullptr;
}

void ImportScript::ProcessModel(ModelData* data)
{
  if (!data)
    return;
  TkelWriter writer(*data);
  // A job whose input could not be read writes nothing, so an older good model stays.
  if (!writer.Read() || !writer.Write())
    ++mFailedJobs;
  // Reset comes before Release, because giving up the reference may destroy the job. A script that
  // still holds the job can fill it in again.
  data->Reset();
  data->Release();
}
