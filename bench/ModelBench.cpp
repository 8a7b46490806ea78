// Model load with collision shapes, and the Deformer's bone and skinning costs.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Shared/Model/Deformer.h"
#include "Shared/Model/Model.h"
#include "Tekkel/Convert/TkelWriter.h"

namespace
{
// Writes one synthetic skinned model to a temporary file, once per process, and measures work on
// it. The load benchmarks read the file again in each iteration, while the bone and skinning
// benchmarks read it once before their timed loops. Those two point a Deformer at the loaded model
// and start an animation before asking for bones, and skinning also needs the bones calculated
// first.
constexpr int kGrid = 160;  // 160 x 160 vertices: 50,562 triangles
constexpr int kBones = 64;  // a spine of 8 with 7 bones hanging off each
constexpr int kKeys = 30;

Matrix KeyTransform(int bone, int key)
{
  // The angle grows with both key and bone, so bone 10 at key 4 gets 0.2 + 0.1 = 0.3, and its z
  // offset is 10 % 8 = 2.
  Matrix m(RotateZ{0.05f * float(key) + 0.01f * float(bone)});
  m.mPos = Fpt3(0, 0, float(bone % 8));
  return m;
}

// A skinned grid written by the model tool's writer.
std::string WriteBenchModel()
{
  ModelData job;
  job.mHasAnimations = true;
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x)
    {
      ModelVertex& vertex = job.mVertices.emplace_back();
      vertex.mPosition = Fpt3(float(x), float(y), std::sin(float(x + y) * 0.1f));
      vertex.mNormal = Fpt3(0, 0, 1);
      // Integer division spreads the 64 bones in bands along x: columns 0 to 2 follow bone 0,
      // column 3 follows bone 1 and column 159 follows bone 63. The second weight goes to the next
      // bone, wrapping from 63 to 0, and the two sum to 1.
      int bone = (x * kBones) / kGrid;
      job.mVertexWeights.push_back({{bone, 0.7f}, {(bone + 1) % kBones, 0.3f}});
    }
  Tekkel::ModelPart& part = job.mParts.emplace_back();
  for (int y = 0; y + 1 < kGrid; ++y)
    for (int x = 0; x + 1 < kGrid; ++x)
    {
      uint32_t i = uint32_t(y * kGrid + x);
      // Two triangles per grid square: the first square gives 0, 1, 160 and 1, 161, 160.
      part.mIndices.insert(part.mIndices.end(), {i, i + 1, i + kGrid, i + 1, i + kGrid + 1, i + kGrid});
    }
  for (int b = 0; b < kBones; ++b)
  {
    Tekkel::ModelBone& bone = job.mBones.emplace_back();
    bone.mName = "Bone" + std::to_string(b);
    // Bones 1 to 7 form a chain below the root. Bones 8 to 15 hang off bone 0, and so on up to 56
    // to 63 off bone 6, so a parent's index is always lower than its child's.
    bone.mParent = b == 0 ? -1 : (b < 8 ? b - 1 : (b / 8) - 1);
  }
  Tekkel::ModelAnimation& animation = job.mAnimations.emplace_back();
  animation.mName = "Walk";
  animation.mBoneMatrices.resize(kBones);
  for (int k = 0; k < kKeys; ++k)
  {
    Tekkel::AnimationKey& key = animation.mKeys.emplace_back();
    key.mTime = float(k) / 30;
    key.mBones.resize(kBones);
    for (int b = 0; b < kBones; ++b)
      key.mBones[size_t(b)].mTransform = KeyTransform(b, k);
  }
  // This may reallocate the vector and leave the animation reference dangling, which is why the
  // copy is renamed through back().
  job.mAnimations.push_back(animation);
  job.mAnimations.back().mName = "Run";
  std::string path = (std::filesystem::temp_directory_path() / "vostrel-model-bench.tkel").string();
  job.mOutputFilename = path;
  TkelWriter(job).Write();
  return path;
}

const std::string& BenchModelPath()
{
  static const std::string path = WriteBenchModel();
  return path;
}

void LoadModel(benchmark::State& state, bool shapes)
{
  const std::string& path = BenchModelPath();
  for (auto _ : state)
  {
    // A fresh Model per iteration, so opening the file, reading it and destroying the model are
    // all part of the measured time.
    Model model;
    model.mBuildCollisionShapes = shapes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (model.ReadModel(file, path) < 0)
      state.SkipWithError("model did not load");
    std::fclose(file);
    benchmark::DoNotOptimize(model.mVertices.data());
  }
}

void BM_LoadModelWithCollisionShape(benchmark::State& state)
{
  LoadModel(state, true);
}
BENCHMARK(BM_LoadModelWithCollisionShape)->Unit(benchmark::kMillisecond);

void BM_LoadModelWithoutShapes(benchmark::State& state)
{
  LoadModel(state, false);
}
BENCHMARK(BM_LoadModelWithoutShapes)->Unit(benchmark::kMillisecond);

// Bones of 64, with one animation fading out (state.range(0) == 1) or none.
void BM_CalculateBones(benchmark::State& state)
{
  Model model;
  model.mBuildCollisionShapes = false;
  std::FILE* file = std::fopen(BenchModelPath().c_str(), "rb");
  model.ReadModel(file, "bench");
  std::fclose(file);
  Deformer deformer;
  deformer.mModel = &model;
  deformer.PlayAnimation("Walk", true);
  if (state.range(0) == 1)
    deformer.PlayAnimation("Run", true);
  for (auto _ : state)
  {
    // Moves the current animation on by hand, so that successive iterations do not ask for the
    // same moment.
    deformer.mCurrent.mTime += 0.001f;
    deformer.CalculateBones();
    benchmark::DoNotOptimize(deformer.mSkinningMatrices.data());
  }
}
BENCHMARK(BM_CalculateBones)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DeformVertices(benchmark::State& state)
{
  Model model;
  model.mBuildCollisionShapes = false;
  std::FILE* file = std::fopen(BenchModelPath().c_str(), "rb");
  model.ReadModel(file, "bench");
  std::fclose(file);
  Deformer deformer;
  deformer.mModel = &model;
  deformer.PlayAnimation("Walk", true);
  // Done once, outside the loop: every iteration then skins the same pose.
  deformer.CalculateBones();
  for (auto _ : state)
  {
    deformer.DeformVertices();
    benchmark::DoNotOptimize(deformer.mDeformedVertices.data());
  }
  state.counters["vertices"] = double(model.mVertexCount);
}
BENCHMARK(BM_DeformVertices)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
