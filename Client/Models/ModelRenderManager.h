#pragma once
// The render side of the client's model cache, beside the shared ModelManager (which the server
// links and which therefore draws nothing): one skinned-request RenderModel per model drawn with
// a Deformer, and one InstancedModel per model of world objects. Everything lives until the
// manager goes; Release frees the GPU objects before the device goes and leaves empty records, so
// objects that hold them stay valid until they are deleted. One global instance, created at
// start-up after the model manager. Main thread.

#include "Client/Models/InstancedModel.h"
#include "Client/Models/RenderModel.h"

#include <memory>
#include <string>
#include <vector>

class Model;
class ModelManager;

class ModelRenderManager
{
public:
  explicit ModelRenderManager(ModelManager& models);
  ~ModelRenderManager();
  ModelRenderManager(const ModelRenderManager&) = delete;
  ModelRenderManager& operator=(const ModelRenderManager&) = delete;

  // The render instance of the model (built with skinning requested); null for a null model.
  RenderModel* GetRenderInstance(const Model* model);
  // The instanced set of the model of that file; null when the model cannot be loaded or its
  // buffers not made ("Could not create instanced model").
  InstancedModel* GetInstancedModel(const std::string& name);
  // The model unposed under the world matrix, through its render instance, in the pass.
  void DrawModel(const Model& model, const Matrix& world, int pass);
  // Once a frame after the objects added their instances, before the vertex pool's upload.
  void FlushInstances();
  // Every instanced model in the pass, with the environment cubes bound.
  void Render(int pass);
  // Every instanced model into the shadow cascade being rendered.
  void RenderShadow();
  void Release();

  const std::vector<std::unique_ptr<InstancedModel>>& InstancedModels() const { return mInstanced; }

private:
  ModelManager& mModels;
  std::vector<std::unique_ptr<InstancedModel>> mInstanced;
  std::vector<std::unique_ptr<RenderModel>> mRenderInstances;
};

// Null outside the time between start-up and shutdown, and in programs that draw no models.
extern ModelRenderManager* gModelRenders;
