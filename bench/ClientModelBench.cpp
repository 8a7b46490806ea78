// The processor side of the model renderer.
//
// A frame of 1,300 instanced objects: each adds its instance with the eight nearest of twelve
// lights in its cell, then the flush hands the records to the vertex pool's batch. Reports the
// 95th percentile of a frame in the thread's processor time (target: under 1 ms with the draws,
// which need a device and are not timed here).
//
// 50 skinned bodies of 40 bones posed each frame (the deformer's bone calculation and the bone
// block's transposed copy). Reports the 95th percentile (target: under 2 ms with the draws).

#include "BenchClock.h"
#include "Client/Lights/Light.h"
#include "Client/Lights/LightList.h"
#include "Client/Models/InstancedModel.h"
#include "Client/Render/MatrixBlock.h"
#include "Client/Render/VertexBufferPool.h"
#include "Shared/Model/Deformer.h"
#include "Shared/Model/Model.h"

#include <deque>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{
constexpr int kInstances = 1300;
constexpr int kBodies = 50;
constexpr int kBones = 40;

void InstancedFrame(benchmark::State& state)
{
  VertexBufferPool pool;
  gVertexBufferPool = &pool;
  Model model;
  model.mParts.resize(2);
  model.mBounds.mRadius = 2.0f;
  std::deque<Light> lights;
  LightList cell;
  for (int i = 0; i < 12; ++i)
  {
    Light& light = lights.emplace_back();
    light.mPosition = Fpt3(float(i * 7 % 40), float(i * 13 % 40), 2.0f);
    light.mDistance = 30.0f;
    light.mTableIndex = i;
    cell.Link(light);
  }
  {
    InstancedModel instanced;
    instanced.SetModel(model);
    std::vector<double> frames;
    for (auto _ : state)
    {
      double start = ThreadMs();
      for (int i = 0; i < kInstances; ++i)
      {
        Matrix world;
        world.mPos = Fpt3(float(i % 40), float(i / 40), 0.0f);
        instanced.AddInstance(world, 1.0f, &cell, nullptr);
      }
      instanced.FlushInstances();
      frames.push_back(ThreadMs() - start);
    }
    state.counters["p95_ms"] = Percentile95(frames);
  }
  gVertexBufferPool = nullptr;
}
BENCHMARK(InstancedFrame)->MinTime(BenchSeconds(2.0));

void SkinnedBodies(benchmark::State& state)
{
  Model model;
  model.mBones.resize(kBones);
  for (int bone = 0; bone < kBones; ++bone)
  {
    model.mBones[bone].mName = "Bone" + std::to_string(bone);
    model.mBones[bone].mParent = bone - 1;
  }
  ModelAnimation& walk = model.mAnimations.emplace_back();
  walk.mName = "Walk";
  walk.mBoneMatrices.resize(kBones);
  for (float time : {0.0f, 0.5f, 1.0f})
  {
    AnimationKey& key = walk.mKeys.emplace_back();
    key.mTime = time;
    key.mBoneKeys.resize(kBones);
    for (BoneKey& bone : key.mBoneKeys)
    {
      bone.mTranslation = Fpt3(0.0f, 0.0f, 0.1f + time);
      bone.mTransform.mPos = bone.mTranslation;
    }
  }
  std::vector<Deformer> bodies(kBodies);
  for (Deformer& body : bodies)
  {
    body.mModel = &model;
    body.PlayAnimation("Walk", true);
  }
  std::vector<Matrix> block(1024);
  std::vector<double> frames;
  for (auto _ : state)
  {
    double start = ThreadMs();
    for (Deformer& body : bodies)
    {
      body.Calc(0.016f);
      body.CalculateBones();
      for (size_t bone = 0; bone < body.mSkinningMatrices.size(); ++bone)
        block[bone] = Transposed(body.mSkinningMatrices[bone]);
      benchmark::DoNotOptimize(block.data());
    }
    frames.push_back(ThreadMs() - start);
  }
  state.counters["p95_ms"] = Percentile95(frames);
}
BENCHMARK(SkinnedBodies)->MinTime(BenchSeconds(2.0));
} // namespace

BENCHMARK_MAIN();
