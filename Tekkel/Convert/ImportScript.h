#pragma once
// The model tool's script host: one engine with the import-script types, one module "Script"
// built from the script file, one context that runs the script's "int TkelScript()" once. The
// script converts models by passing ModelData jobs to ProcessModel. The tool runs on one thread.

#include <angelscript.h>

#include <string>

class ModelData;

class ImportScript
{
public:
  ImportScript() = default;
  ~ImportScript();
  ImportScript(const ImportScript&) = delete;
  ImportScript& operator=(const ImportScript&) = delete;

  // Creates the engine, registers the add-ons, the import-script types and ProcessModel, and
  // creates the context. 0.
  int Initialize();
  // Builds the script file into the module and finds the entry. 0, or -1 with the reason logged.
  int LoadModule(const std::string& fileName, const std::string& moduleName);
  // Prepares the context with the entry. 0, or -1 when there is none.
  int Prepare();
  // Runs the prepared context: the script's negative result (logged), else 0. An exception is
  // logged and gives -1, so the caller can tell a failed run.
  int ExecuteFunction();
  // Logs the exception of the context.
  void ScriptException();
  // Releases the context, then the engine. Safe to call twice.
  void Release();

  // Converts one job and resets it to a new job's defaults; takes the script's reference.
  void ProcessModel(ModelData* data);
  // Jobs whose input could not be read or whose model could not be written.
  int FailedJobs() const { return mFailedJobs; }

  AngelScript::asIScriptEngine* Engine() const { return mEngine; }

private:
  static void MessageCallback(const AngelScript::asSMessageInfo* message, void* unused);

  AngelScript::asIScriptEngine* mEngine = nullptr;
  AngelScript::asIScriptContext* mContext = nullptr;
  AngelScript::asIScriptFunction* mEntry = nullptr; // owned by the module
  int mFailedJobs = 0;
};

// Registers the import-script types on an engine, in the order scripts rely on.
void RegisterImportScriptTypes(AngelScript::asIScriptEngine* engine);
