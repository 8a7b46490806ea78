#pragma once
// The program's cache of models, keyed by lower-cased file name. A model is loaded on first use
// and lives until the manager is destroyed; a file that fails to load is not remembered, so a
// later request tries (and logs) again. One global instance, created at start-up and destroyed
// at shut-down; main thread (client) or engine thread (server) only.

#include <memory>
#include <string>
#include <vector>

#include "Shared/Model/Model.h"

class ModelManager
{
public:
  // With buildCollisionShapes false (the server) models get no Bullet shapes.
  explicit ModelManager(bool buildCollisionShapes = true);
  ~ModelManager();
  ModelManager(const ModelManager&) = delete;
  ModelManager& operator=(const ModelManager&) = delete;

  // The cached model of that content name, loading it on first use; null when it cannot be read.
  // The manager keeps ownership.
  Model* GetModel(const std::string& name);

  // Frees every loaded model (the server's shutdown); handles given out before are dangling.
  void DeleteModels() { mModels.clear(); }

  size_t ModelCount() const { return mModels.size(); }

private:
  bool mBuildCollisionShapes;
  std::vector<std::unique_ptr<Model>> mModels;
};

// The program's model cache; null outside the time between start-up and shut-down.
extern ModelManager* gModelManager;
