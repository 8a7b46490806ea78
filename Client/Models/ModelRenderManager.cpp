/*
 * Builds the drawable counterpart of a shared model on first request and hands out the same object
 * afterwards. Render instances are found by model address, instanced sets by lowered name. Both
 * lists hold unique_ptr, so pointers already given out stay good while the lists grow. DrawModel
 * draws at once through a render instance, whereas instanced sets are flushed first and then drawn
 * by Render and RenderShadow.
 */
#include "Client/Models/ModelRenderManager.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Model/ModelManager.h"

ModelRenderManager* gModelRenders = nullptr;

ModelRenderManager::ModelRenderManager(ModelManager& models)
    : mModels(models)
{
}

ModelRenderManager::~ModelRenderManager()
{
  Release();
}

RenderModel* ModelRenderManager::GetRenderInstance(const Model* model)
{
  if (model == nullptr)
    return nullptr;
  for (const std::unique_ptr<RenderModel>& instance : mRenderInstances)
    if (instance->GetModel() == model)
      return instance.get();
  RenderModel* instance = mRenderInstances.emplace_back(std::make_unique<RenderModel>()).get();
  instance->Create(*model, true);
  return instance;
}

InstancedModel* ModelRenderManager::GetInstancedModel(const std::string& name)
{
  // Only the search uses the lowered name, so requests that differ in case share one set; the load
  // gets the name as it was given.
  std::string lowered = ToLower(name);
  for (const std::unique_ptr<InstancedModel>& instanced : mInstanced)
    if (instanced->GetModel()->mName == lowered)
      return instanced.get();
  Model* model = mModels.GetModel(name);
  if (model == nullptr)
    return nullptr;
  // The set joins the list only once Create has succeeded. A failed one is destroyed on return,
  // and the next request tries again.
  auto instanced = std::make_unique<InstancedModel>();
  if (instanced->Create(*model) < 0)
  {
    LOG_ERROR("Could not create instanced model");
    return nullptr;
  }
  return mInstanced.emplace_back(std::move(instanced)).get();
}

void ModelRenderManager::DrawModel(const Model& model, const Matrix& world, int pass)
{
  GetRenderInstance(&model)->Render(world, pass);
}

void ModelRenderManager::FlushInstances()
{
  for (const std::unique_ptr<InstancedModel>& instanced : mInstanced)
    instanced->FlushInstances();
}

void ModelRenderManager::Render(int pass)
{
  RenderModel::BindEnvironment();
  for (const std::unique_ptr<InstancedModel>& instanced : mInstanced)
    instanced->Render(pass);
}

void ModelRenderManager::RenderShadow()
{
  for (const std::unique_ptr<InstancedModel>& instanced : mInstanced)
    instanced->RenderShadow();
}

void ModelRenderManager::Release()
{
  // The entries stay in both lists. The destructor calls this again, so releasing an entry twice
  // has to work.
  for (const std::unique_ptr<InstancedModel>& instanced : mInstanced)
    instanced->Release();
  for (const std::unique_ptr<RenderModel>& instance : mRenderInstances)
    instance->Release();
}
