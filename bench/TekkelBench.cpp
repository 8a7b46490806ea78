// The model tool's conversion against Assimp's own reading of the same files: a generated
// skinned glTF of 50,562 triangles on 32 bones with an animation of its own and ten animation
// files beside it.
//
// Like is compared with like: the tool converts one job in a process that starts cold, so each
// conversion (import in its child process, every pass, the model file built in memory) runs in
// a fresh process, and is followed, with the timer stopped, by Assimp reading the same eleven
// files with the same steps in a fresh process of its own; "x Assimp" is the ratio of the two
// (target: at most 5). Both sides then share the machine's conditions of the moment. Assimp
// reading the files over and over in one warm process is timed beside them, for scale.
//
// The weld (with the tangent frames before it) of 300,000 corners: target under 0.5 s.
//
// Damaged files (a model cut in half, a missing one, Assimp's own invalid samples) each fail with
// their reason: target, the whole batch within 20 s.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Shared/Foundation/PacketData.h"
#include "Tekkel/Convert/GeometryPasses.h"
#include "Tekkel/Convert/TkelWriter.h"
#include "Tekkel/Import/SceneImporter.h"
#include "Client/ContentMaker/GltfWriter.h"

namespace
{
constexpr int kGrid = 160;  // vertices along each side: 159 x 159 quads
constexpr int kBones = 32;  // a chain along x, one bone every 5 vertices
constexpr int kAnimationFiles = 10;

// glTF quaternion (x, y, z, w) of a turn about z.
std::vector<float> TurnZ(float angle)
{
  return {0, 0, std::sin(angle / 2), std::cos(angle / 2)};
}

// The bones, each one unit along x from its parent, and an animation of `seconds` that bends
// every joint back and forth; with the mesh, the skinned grid too.
std::string SkinnedGrid(bool mesh, float seconds, float bend)
{
  GltfWriter gltf;
  std::string nodes = "\"nodes\":[{\"name\":\"Body\"" + std::string(mesh ? ",\"mesh\":0,\"skin\":0" : "") + "}";
  for (int b = 0; b < kBones; ++b)
    nodes += ",{\"name\":\"Bone" + std::to_string(b) + "\",\"translation\":[" + (b ? "1" : "0") + ",0,0]" +
             (b + 1 < kBones ? ",\"children\":[" + std::to_string(b + 2) + "]" : "") + "}";
  nodes += "]";
  std::string members = "\"scene\":0,\"scenes\":[{\"nodes\":[0,1]}]," + nodes;
  if (mesh)
  {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> uvs;
    std::vector<uint16_t> joints;
    std::vector<float> weights;
    for (int y = 0; y < kGrid; ++y)
      for (int x = 0; x < kGrid; ++x)
      {
        float px = float(x) * kBones / kGrid;
        positions.insert(positions.end(), {px, float(y) * 0.05f, std::sin(float(x + y) * 0.1f) * 0.1f});
        normals.insert(normals.end(), {0, 0, 1});
        uvs.insert(uvs.end(), {float(x) / kGrid, float(y) / kGrid});
        uint16_t bone = uint16_t(std::min(int(px), kBones - 1));
        joints.insert(joints.end(), {bone, uint16_t(std::min(bone + 1, kBones - 1)), 0, 0});
        weights.insert(weights.end(), {0.7f, 0.3f, 0, 0});
      }
    std::vector<uint32_t> indices;
    for (uint32_t y = 0; y + 1 < kGrid; ++y)
      for (uint32_t x = 0; x + 1 < kGrid; ++x)
      {
        uint32_t i = y * kGrid + x;
        indices.insert(indices.end(), {i, i + 1, i + kGrid, i + 1, i + kGrid + 1, i + kGrid});
      }
    std::vector<float> inverseBind;
    for (int b = 0; b < kBones; ++b)
      inverseBind.insert(inverseBind.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -float(b), 0, 0, 1});
    std::string joinList;
    for (int b = 0; b < kBones; ++b)
      joinList += (b ? "," : "") + std::to_string(b + 1);
    members += ",\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" +
               std::to_string(gltf.AddFloats(positions, "VEC3")) +
               ",\"NORMAL\":" + std::to_string(gltf.AddFloats(normals, "VEC3")) +
               ",\"TEXCOORD_0\":" + std::to_string(gltf.AddFloats(uvs, "VEC2")) +
               ",\"JOINTS_0\":" + std::to_string(gltf.AddJoints(joints)) +
               ",\"WEIGHTS_0\":" + std::to_string(gltf.AddFloats(weights, "VEC4")) +
               "},\"indices\":" + std::to_string(gltf.AddIndices(indices)) + "}]}],\"skins\":[{\"joints\":[" +
               joinList + "],\"inverseBindMatrices\":" + std::to_string(gltf.AddFloats(inverseBind, "MAT4")) + "}]";
  }
  int times = gltf.AddFloats({0, seconds / 2, seconds}, "SCALAR");
  std::vector<float> turns = TurnZ(0);
  for (float angle : {bend, 0.0f})
  {
    std::vector<float> turn = TurnZ(angle);
    turns.insert(turns.end(), turn.begin(), turn.end());
  }
  int rotations = gltf.AddFloats(turns, "VEC4");
  std::string channels;
  for (int b = 0; b < kBones; ++b)
    channels += std::string(b ? "," : "") + "{\"sampler\":0,\"target\":{\"node\":" + std::to_string(b + 1) +
                ",\"path\":\"rotation\"}}";
  members += ",\"animations\":[{\"name\":\"Take\",\"channels\":[" + channels + "],\"samplers\":[{\"input\":" +
             std::to_string(times) + ",\"output\":" + std::to_string(rotations) + "}]}]";
  return gltf.Document(members);
}

struct BenchFiles
{
  std::filesystem::path mFolder;
  std::vector<std::string> mFiles; // the model first
};

const BenchFiles& Files()
{
  static const BenchFiles files = [] {
    BenchFiles made;
    made.mFolder = std::filesystem::temp_directory_path() / "vostrel-tekkel-bench";
    std::filesystem::remove_all(made.mFolder);
    std::filesystem::create_directories(made.mFolder);
    made.mFiles.push_back((made.mFolder / "Model.gltf").string());
    std::ofstream(made.mFiles.back()) << SkinnedGrid(true, 1.0f, 0.1f);
    for (int i = 0; i < kAnimationFiles; ++i)
    {
      made.mFiles.push_back((made.mFolder / ("Model@Move" + std::to_string(i) + ".gltf")).string());
      std::ofstream(made.mFiles.back()) << SkinnedGrid(false, 1.0f + 0.1f * float(i), 0.05f * float(i + 1));
    }
    return made;
  }();
  return files;
}

// Standard output goes nowhere while it lives: the converter's console lines are not measured.
class QuietConsole
{
public:
  QuietConsole() : mSaved(::dup(STDOUT_FILENO))
  {
    std::fflush(stdout);
    int nowhere = ::open("/dev/null", O_WRONLY);
    ::dup2(nowhere, STDOUT_FILENO);
    ::close(nowhere);
  }
  ~QuietConsole()
  {
    std::fflush(stdout);
    ::dup2(mSaved, STDOUT_FILENO);
    ::close(mSaved);
  }

private:
  int mSaved;
};

bool Convert()
{
  ModelData job;
  job.mInputFilename = Files().mFiles.front();
  job.mOutputFilename = (Files().mFolder / "model.tkel").string();
  TkelWriter writer(job);
  PacketData file;
  std::string fault;
  return writer.Read() && writer.Serialise(file, fault) && job.mAnimations.size() == size_t(kAnimationFiles + 1);
}

bool AssimpReads()
{
  for (const std::string& file : Files().mFiles)
  {
    Assimp::Importer importer;
    if (!importer.ReadFile(file, aiProcess_Triangulate | aiProcess_ValidateDataStructure))
      return false;
  }
  return true;
}

// Seconds the work took in a fresh process, or a negative number when it failed there.
double SecondsInFreshProcess(bool (*work)())
{
  using Clock = std::chrono::steady_clock;
  std::fflush(nullptr);
  Clock::time_point start = Clock::now();
  pid_t child = ::fork();
  if (child == 0)
    ::_exit(work() ? 0 : 1);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1.0;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ConvertSkinnedModelWithAnimationFiles(benchmark::State& state)
{
  Files();
  QuietConsole quiet;
  double converting = 0.0;
  double reading = 0.0;
  for (auto _ : state)
  {
    double seconds = SecondsInFreshProcess(Convert);
    double assimp = SecondsInFreshProcess(AssimpReads);
    if (seconds < 0.0 || assimp < 0.0)
      state.SkipWithError("the model did not convert or Assimp did not read it");
    state.SetIterationTime(std::max(seconds, 0.0));
    converting += seconds;
    reading += assimp;
  }
  if (reading > 0.0)
    state.counters["x Assimp"] = converting / reading;
}
BENCHMARK(BM_ConvertSkinnedModelWithAnimationFiles)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_AssimpReadsTheSameFiles(benchmark::State& state)
{
  Files();
  for (auto _ : state)
    if (!AssimpReads())
      state.SkipWithError("Assimp did not read the files");
}
BENCHMARK(BM_AssimpReadsTheSameFiles)->Unit(benchmark::kMillisecond);

// 100,352 triangles of a grid, three corners each as the reader leaves them: 301,056 corners
// that weld into the grid's 50,625 vertices.
ModelData UnweldedGrid()
{
  constexpr int side = 225; // 224 x 224 quads: 100,352 triangles
  ModelData data;
  Tekkel::ModelPart& part = data.mParts.emplace_back();
  auto corner = [&](int x, int y) {
    ModelVertex& vertex = data.mVertices.emplace_back();
    vertex.mPosition = Fpt3(float(x) * 0.1f, float(y) * 0.1f, std::sin(float(x * y) * 0.01f));
    vertex.mNormal = Fpt3(0, 0, 1);
    vertex.mU = float(x) / side;
    vertex.mV = float(y) / side;
    part.mIndices.push_back(uint32_t(data.mVertices.size() - 1));
  };
  for (int y = 0; y + 1 < side; ++y)
    for (int x = 0; x + 1 < side; ++x)
    {
      corner(x, y);
      corner(x + 1, y);
      corner(x, y + 1);
      corner(x + 1, y);
      corner(x + 1, y + 1);
      corner(x, y + 1);
    }
  data.mVertexWeights.resize(data.mVertices.size());
  return data;
}

void BM_Weld300000Corners(benchmark::State& state)
{
  const ModelData source = UnweldedGrid();
  QuietConsole quiet;
  for (auto _ : state)
  {
    state.PauseTiming();
    ModelData data = source;
    state.ResumeTiming();
    GeometryPasses::BuildTangentsAndWeld(data);
    benchmark::DoNotOptimize(data.mVertices.data());
  }
  state.counters["corners"] = double(source.mVertices.size());
}
BENCHMARK(BM_Weld300000Corners)->Unit(benchmark::kMillisecond);
} // namespace

void BM_DamagedFilesFail(benchmark::State& state)
{
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "TekkelBenchDamaged";
  std::filesystem::create_directories(folder);
  const std::string models = "/usr/share/assimp/models/";
  std::ifstream box(models + "FBX/box.fbx", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(box)), std::istreambuf_iterator<char>());
  std::ofstream(folder / "cut.fbx", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::vector<std::string> files{(folder / "cut.fbx").string(), (folder / "missing.fbx").string()};
  for (const auto& entry : std::filesystem::directory_iterator(models + "invalid"))
    if (entry.path().filename() != "malformed2.obj")
      files.push_back(entry.path().string());
  size_t failed = 0;
  for (auto _ : state)
  {
    failed = 0;
    for (const ImportedScene& result : SceneImporter::Import(files))
      failed += result.mRead ? 0 : 1;
  }
  state.counters["files"] = double(files.size());
  state.counters["failed"] = double(failed);
  state.counters["target_s"] = 20.0;
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DamagedFilesFail)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
