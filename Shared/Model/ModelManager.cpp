/*
 * Looks a model up by lower-cased name in a linear list and loads it on a miss.
 */
#include "Shared/Model/ModelManager.h"

#include "Shared/Foundation/TextHelpers.h"

ModelManager* gModelManager = nullptr;

ModelManager::ModelManager(bool buildCollisionShapes) : mBuildCollisionShapes(buildCollisionShapes) {}

ModelManager::~ModelManager() = default;

Model* ModelManager::GetModel(const std::string& name)
{
  std::string key = ToLower(name);
  for (const std::unique_ptr<Model>& model : mModels)
    if (model->mName == key)
      return model.get();
  auto model = std::make_unique<Model>();
  model->mBuildCollisionShapes = mBuildCollisionShapes;
  if (model->LoadModel(key) < 0)
    return nullptr;
  // Growing the vector moves only the owning pointers, so Model addresses handed out earlier stay
  // valid.
  mModels.push_back(std::move(model));
  return mModels.back().get();
}
