#pragma once
// The server's script host: the shared script engine and context, plus the hooks that content
// scripts hand over through gScript and the server runs at fixed points of its life:
//   start-up functions   once at the end of start-up,
//   shutdown functions   once at shutdown, before the final save,
//   world-generation     once after a new world has been generated, before its first save,
//   periodic functions   every period of game time, checked once per engine step,
//   save and load        records of the scripts' own data in the world save (section 9).
// A hook that throws or runs too long is logged and skipped; the server never stops for it.
//
// Engine thread only, under the engine lock. Script calls may nest (a script's NewObject runs the
// object's factory and "Initilize"): every call goes through ScriptCall, which pushes a running
// context's state and restores it afterwards; a nested call keeps the tighter of its own time
// limit and the one around it, and its exceptions are logged like any other.

#include "Shared/Script/ScriptManager.h"

#include <cstdint>
#include <string>
#include <vector>

class PacketData;
class SettingsFile;

class ServerScriptManager : public ScriptManager
{
public:
  // How long one hook may run before it is stopped: lifecycle hooks may do heavy work (placing
  // a new world's content); a periodic hook runs inside a frame.
  static constexpr double kHookTimeLimitSeconds = 60.0;
  static constexpr double kPeriodicTimeLimitSeconds = 2.0;
  static constexpr float kDefaultPeriod = 10.0f;

  // settings: the server's "Server.cfg" that GetConfigInt and its kin read; may be null.
  explicit ServerScriptManager(const SettingsFile* settings);
  // Releases every stored function, then the context and the engine.
  ~ServerScriptManager();

  // The shared script interface, then the hook methods and settings access of gScript.
  int Initialize();

  // Script methods of gScript. Each takes over the reference to the function it is given.
  void AddPeriodicScript(AngelScript::asIScriptFunction* function, float period);
  void RemovePeriodicScript(AngelScript::asIScriptFunction* function);
  void AddShutdownScript(AngelScript::asIScriptFunction* function);
  void AddStartupScript(AngelScript::asIScriptFunction* function);
  void AddWorldGenScript(AngelScript::asIScriptFunction* function);
  void AddSaveScript(AngelScript::asIScriptFunction* function, const std::string& name, uint32_t version);
  void AddLoadScript(AngelScript::asIScriptFunction* function, const std::string& name);
  int GetConfigInt(const std::string& key) const;
  bool GetConfigBool(const std::string& key) const;
  float GetConfigFloat(const std::string& key) const;

  void RunStartupFunctions() { RunFunctions(mStartupFunctions); }
  void RunShutdownFunctions() { RunFunctions(mShutdownFunctions); }
  void RunWorldGenFunctions() { RunFunctions(mWorldGenFunctions); }
  // Once per engine step.
  void CalcPeriodicScripts(float stepSeconds);

  // Section 9 of the world save: uint32 count, then per save function its NUL-terminated name,
  // uint32 version, uint32 byte count and the bytes its function wrote.
  void SaveRecords(PacketData& save);
  // Hands each stored record to the load function of its name, then runs every load function
  // that got none with an empty record and version 0. 0, or -1 with a log line when the section
  // is damaged (the records before the damage are loaded, the rest is skipped).
  int LoadRecords(PacketData& load);
  // Runs the first load function registered under the name (any letter case) on the record.
  void RunLoadScript(PacketData& record, const std::string& name, uint32_t version);

  size_t PeriodicCount() const { return mPeriodic.size(); }

private:
  struct PeriodicScript
  {
    AngelScript::asIScriptFunction* mFunction = nullptr;
    float mTimer = 0.0f; // seconds until the next run
    float mPeriod = kDefaultPeriod;
  };
  struct NamedFunction
  {
    AngelScript::asIScriptFunction* mFunction = nullptr;
    std::string mName;
    uint32_t mVersion = 0; // save functions only
    bool mDone = false;    // load functions only: a stored record has been given to it
  };

  void RegisterHooks();
  void RunFunctions(const std::vector<AngelScript::asIScriptFunction*>& functions);
  void RunPeriodic(PeriodicScript& entry, float stepSeconds);
  void ApplyPendingPeriodicChanges();
  void RunRecordFunction(AngelScript::asIScriptFunction* function, PacketData& record, const uint32_t* version);
  static bool SameFunction(const AngelScript::asIScriptFunction* a, const AngelScript::asIScriptFunction* b);

  const SettingsFile* mSettings;
  std::vector<PeriodicScript> mPeriodic;
  std::vector<PeriodicScript> mPendingAdditions;
  std::vector<AngelScript::asIScriptFunction*> mPendingRemovals;
  int mPeriodicDepth = 0;
  std::vector<NamedFunction> mLoadFunctions;
  std::vector<NamedFunction> mSaveFunctions;
  std::vector<AngelScript::asIScriptFunction*> mStartupFunctions;
  std::vector<AngelScript::asIScriptFunction*> mShutdownFunctions;
  std::vector<AngelScript::asIScriptFunction*> mWorldGenFunctions;
};
