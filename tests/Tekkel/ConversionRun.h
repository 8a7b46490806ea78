#pragma once
// Runs conversion jobs the way ProcessModel does (read, then write only after a good read) and
// loads what they wrote the way the game does, through the model cache.

#include <string>

#include <gtest/gtest.h>

#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Model/ModelManager.h"
#include "Support/TempFolder.h"
#include "Tekkel/Convert/TkelWriter.h"

struct ConversionRun
{
  bool mRead = false;
  bool mWritten = false;
  std::string mConsole; // everything the job printed

  // Converts the job; its converted fields stay for the test to inspect.
  static ConversionRun Of(ModelData& job)
  {
    ConversionRun run;
    testing::internal::CaptureStdout();
    TkelWriter writer(job);
    run.mRead = writer.Read();
    run.mWritten = run.mRead && writer.Write();
    run.mConsole = testing::internal::GetCapturedStdout();
    return run;
  }

  bool Printed(const std::string& text) const { return mConsole.find(text) != std::string::npos; }
};

// The game's view of the models a test wrote below folder/data/shared/models/. Create it after
// the conversions: the file system's hash thread must not run while the importer forks.
class GameModels
{
public:
  explicit GameModels(const TempFolder& folder) { FileSystem::Initialize(FileSystem::eServer, folder.Path().string() + "/"); }
  ~GameModels() { FileSystem::Shutdown(); }
  GameModels(const GameModels&) = delete;
  GameModels& operator=(const GameModels&) = delete;

  // The model of that file name below models/, or null.
  Model* Get(const std::string& name) { return mManager.GetModel("Models\\" + name); }

  // Where a job writes the model that Get finds under that name.
  static std::string OutputPath(const TempFolder& folder, const std::string& name)
  {
    folder.Write("data/shared/models/.keep", "");
    return folder.File("data/shared/models/" + name);
  }

private:
  ModelManager mManager{false};
};
