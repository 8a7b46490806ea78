// The renderer's hot paths against anchors timed in the same run (run under a display, such as
// xvfb-run, on Mesa's software renderer):
// - 1,000 box draws with state changes through the graphics layer against the same draws in
//   plain OpenGL calls (target: at most 1.3 times);
// - VertexBufferPool::Upload of 2,000 batches (1 MB) against one write of the same bytes into
//   one buffer (target: at most 1.5 times);
// - a start of the shader manager from its cache file against compiling the same shaders (the
//   compiles carry a define that changes every run, so the driver's own cache cannot serve them;
//   target: at most 0.2 times);
// - the model shaders' start (the renderer, its shader families, then every one of the 576 model
//   pixel permutations bound once) warm, with the cache file and the driver's cache of a first
//   start, against that first, cold start (target: at most 0.2 times).

#include "Client/Models/ModelShaderSet.h"
#include "Client/Render/BoxMeshBuilders.h"
#include "Client/Render/BoxelRenderer.h"
#include "Client/Render/CompiledShader.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/MeshBuffers.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SamplerStates.h"
#include "Client/Render/ShaderManager.h"
#include "Client/Render/TextureArray.h"
#include "Client/Render/VertexBufferPool.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Platform/Window/NativeWindow.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"
#include "BenchRenderer.h"

#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr int kDraws = 1000;
constexpr int kBatches = 2000;
constexpr uint32_t kBatchVertices = 19; // with 17 indices: 524 bytes a batch, 1,048,000 in all
constexpr uint32_t kBatchIndices = 17;
constexpr int kShaderVariants = 6;

double Seconds(std::chrono::steady_clock::duration duration)
{
  return std::chrono::duration<double>(duration).count();
}

std::string ReadShaderSource(const char* name)
{
  std::ifstream in(std::filesystem::path(VOSTREL_SOURCE_DIR) / "data" / "shared" / "Shaders" / name);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

GLuint RawProgram(GLenum stage, const char* file, const char* entry)
{
  std::string source = CompiledShader::PrepareSource(ReadShaderSource(file), entry, {});
  const char* text = source.c_str();
  return glCreateShaderProgramv(stage, 1, &text);
}

// The same draws twice: through the layer and in plain calls on objects of the same kinds.
struct BoxScene
{
  BoxScene()
  {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    BuildBoxMesh(Fpt3(-1, -1, 4), Fpt3(1, 1, 6), vertices, indices);
    mMesh.Create(vertices, indices);
    for (TextureArray& texture : mTextures)
      texture.Create(8, 8, 3, true, false, false);

    mRawVertex = RawProgram(GL_VERTEX_SHADER, "Boxel.vs", "BoxelVertexShader");
    mRawPixel = RawProgram(GL_FRAGMENT_SHADER, "Boxel.ps", "BoxelPixelShader");
    glCreateProgramPipelines(1, &mRawPipeline);
    glUseProgramStages(mRawPipeline, GL_VERTEX_SHADER_BIT, mRawVertex);
    glUseProgramStages(mRawPipeline, GL_FRAGMENT_SHADER_BIT, mRawPixel);
    glCreateVertexArrays(1, &mRawLayout);
    for (GLuint location : {0u, 1u})
    {
      glEnableVertexArrayAttrib(mRawLayout, location);
      glVertexArrayAttribFormat(mRawLayout, location, 3, GL_FLOAT, GL_FALSE, location * 12);
      glVertexArrayAttribBinding(mRawLayout, location, 0);
    }
    glCreateBuffers(1, &mRawVertices);
    glNamedBufferStorage(mRawVertices, GLsizeiptr(vertices.size() * sizeof(MeshVertex)), vertices.data(), 0);
    glCreateBuffers(1, &mRawIndices);
    glNamedBufferStorage(mRawIndices, GLsizeiptr(indices.size() * 4), indices.data(), 0);
    glCreateBuffers(1, &mRawConstants);
    glNamedBufferData(mRawConstants, 16, nullptr, GL_DYNAMIC_DRAW);
    for (GLuint& texture : mRawTextures)
    {
      glCreateTextures(GL_TEXTURE_2D_ARRAY, 1, &texture);
      glTextureStorage3D(texture, 4, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 8, 8, 3);
    }
  }
  ~BoxScene()
  {
    glDeleteProgramPipelines(1, &mRawPipeline);
    glDeleteProgram(mRawVertex);
    glDeleteProgram(mRawPixel);
    glDeleteVertexArrays(1, &mRawLayout);
    glDeleteBuffers(1, &mRawVertices);
    glDeleteBuffers(1, &mRawIndices);
    glDeleteBuffers(1, &mRawConstants);
    glDeleteTextures(2, mRawTextures);
  }

  void DrawThroughLayer(Graphics& graphics)
  {
    BoxelRenderer& boxel = *graphics.GetBoxelRenderer();
    boxel.Begin(Matrix(), Matrix(), graphics.mProjection, 0);
    boxel.BindShaders();
    gSamplerStates->Bind(0, 0);
    mMesh.Bind();
    graphics.SetDepthState(0);
    for (int i = 0; i < kDraws; ++i)
    {
      boxel.mDrawValue[0].mValues[0] = float(i % 2);
      boxel.UploadDrawValue();
      graphics.SetRasterState(i % 2);
      graphics.SetBlendState(i % 2);
      gDevice->SetTexture(ePixelStage, 0, mTextures[i % 2].GetView());
      gDevice->DrawIndexed(uint32_t(mMesh.mIndexCount), 0, 0);
    }
    glFinish();
  }

  // What the layer sends for the draws above, written out by hand.
  void DrawRaw(Graphics& graphics)
  {
    BoxelRenderer& boxel = *graphics.GetBoxelRenderer();
    // One draw through the layer binds the box renderer's constant blocks; the rest are plain.
    boxel.Begin(Matrix(), Matrix(), graphics.mProjection, 0);
    boxel.BindShaders();
    mMesh.Bind();
    gDevice->DrawIndexed(uint32_t(mMesh.mIndexCount), 0, 0);
    glBindProgramPipeline(mRawPipeline);
    glBindVertexArray(mRawLayout);
    glVertexArrayVertexBuffer(mRawLayout, 0, mRawVertices, 0, sizeof(MeshVertex));
    glVertexArrayElementBuffer(mRawLayout, mRawIndices);
    glBindSampler(0, 0);
    for (int i = 1; i < kDraws; ++i)
    {
      float value[4] = {float(i % 2), 0, 0, 0};
      glNamedBufferData(mRawConstants, 16, value, GL_DYNAMIC_DRAW);
      glBindBufferBase(GL_UNIFORM_BUFFER, 16, mRawConstants);
      if (i % 2)
        glDisable(GL_CULL_FACE);
      else
        glEnable(GL_CULL_FACE);
      if (i % 2)
        glDisablei(GL_BLEND, 0);
      else
        glEnablei(GL_BLEND, 0);
      glBindTextureUnit(0, mRawTextures[i % 2]);
      glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(mMesh.mIndexCount), GL_UNSIGNED_INT, nullptr, 0);
    }
    glFinish();
    gDevice->ResetState();
  }

  MeshBuffers mMesh;
  TextureArray mTextures[2];
  GLuint mRawVertex = 0;
  GLuint mRawPixel = 0;
  GLuint mRawPipeline = 0;
  GLuint mRawLayout = 0;
  GLuint mRawVertices = 0;
  GLuint mRawIndices = 0;
  GLuint mRawConstants = 0;
  GLuint mRawTextures[2] = {};
};
} // namespace

static void BM_BoxDrawsAgainstPlainGl(benchmark::State& state)
{
  Graphics& graphics = TheBenchRenderer().GetGraphics();
  BoxScene scene;
  scene.DrawThroughLayer(graphics);
  scene.DrawRaw(graphics);
  double layerSeconds = 0;
  double rawSeconds = 0;
  for (auto _ : state)
  {
    auto start = std::chrono::steady_clock::now();
    scene.DrawThroughLayer(graphics);
    double seconds = Seconds(std::chrono::steady_clock::now() - start);
    state.SetIterationTime(seconds);
    layerSeconds += seconds;
    start = std::chrono::steady_clock::now();
    scene.DrawRaw(graphics);
    rawSeconds += Seconds(std::chrono::steady_clock::now() - start);
  }
  state.counters["layer_ms"] = layerSeconds * 1e3 / double(state.iterations());
  state.counters["plain_gl_ms"] = rawSeconds * 1e3 / double(state.iterations());
  state.counters["ratio"] = layerSeconds / rawSeconds;
  state.counters["driver_errors"] = double(gDevice->ErrorCount());
}
BENCHMARK(BM_BoxDrawsAgainstPlainGl)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

static void BM_PoolUploadAgainstOneBufferWrite(benchmark::State& state)
{
  TheBenchRenderer();
  std::vector<VertexBatch*> batches;
  for (int i = 0; i < kBatches; ++i)
  {
    VertexBatch* batch = gVertexBufferPool->CreateBatch(eVertexFormatGui);
    batch->mVertices.assign(kBatchVertices * kVertexFormatStrides[eVertexFormatGui], uint8_t(i));
    batch->mIndices.assign(kBatchIndices, uint32_t(i));
    batch->mVertexCount = kBatchVertices;
    batch->mIndexCount = kBatchIndices;
    batches.push_back(batch);
  }
  size_t bytes = size_t(kBatches) * (kBatchVertices * kVertexFormatStrides[eVertexFormatGui] + kBatchIndices * 4);
  std::vector<uint8_t> source(bytes, 7);
  GfxPtr<GfxBuffer> single;
  gDevice->CreateBuffer({uint32_t(bytes), eUsageDynamic, eBindVertexBuffer}, nullptr, single);
  gVertexBufferPool->Upload();
  double poolSeconds = 0;
  double writeSeconds = 0;
  for (auto _ : state)
  {
    auto start = std::chrono::steady_clock::now();
    if (gVertexBufferPool->Upload() != 0)
      std::abort();
    double seconds = Seconds(std::chrono::steady_clock::now() - start);
    state.SetIterationTime(seconds);
    poolSeconds += seconds;
    start = std::chrono::steady_clock::now();
    void* target = gDevice->MapDiscard(*single);
    std::memcpy(target, source.data(), bytes);
    gDevice->Unmap(*single);
    writeSeconds += Seconds(std::chrono::steady_clock::now() - start);
  }
  for (VertexBatch* batch : batches)
    gVertexBufferPool->FreeBatch(batch);
  state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
  state.counters["pool_us"] = poolSeconds * 1e6 / double(state.iterations());
  state.counters["one_write_us"] = writeSeconds * 1e6 / double(state.iterations());
  state.counters["ratio"] = poolSeconds / writeSeconds;
}
BENCHMARK(BM_PoolUploadAgainstOneBufferWrite)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

namespace
{
// The shaders of a game start: kShaderVariants pairs that differ in their code, as the
// renderer's permutations do.
void WriteShaderVariants(const std::filesystem::path& home)
{
  std::filesystem::path folder = home / "data" / "startup" / "Shaders";
  std::filesystem::create_directories(folder);
  std::string vertex = ReadShaderSource("Boxel.vs");
  std::string pixel = ReadShaderSource("Boxel.ps");
  for (int variant = 0; variant < kShaderVariants; ++variant)
  {
    std::string scale = std::to_string(1.0 + variant * 0.01);
    std::string v = vertex;
    v.replace(v.find("vec4(POSITION, 1.0)"), 19, "vec4(POSITION * " + scale + ", 1.0)");
    std::string p = pixel;
    p.replace(p.find("Target = vec4(colour * opacity, opacity);"), 41,
              "Target = vec4(colour * opacity * " + scale + ", opacity);");
    std::ofstream(folder / ("Variant" + std::to_string(variant) + ".vs")) << v;
    std::ofstream(folder / ("Variant" + std::to_string(variant) + ".ps")) << p;
  }
}

// A client start's shader work, in a process of its own: the shader manager loads the cache
// file, every variant is requested and drawn once (the driver finishes compiling a shader at
// its first draw), and the seconds this took are printed.
int RunShaderStart(const std::filesystem::path& home)
{
  ::setenv("VOSTREL_BENCH_HOME", home.c_str(), 1);
  Graphics& graphics = TheBenchRenderer().GetGraphics();
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  BuildBoxMesh(Fpt3(-1, -1, 4), Fpt3(1, 1, 6), vertices, indices);
  MeshBuffers mesh;
  mesh.Create(vertices, indices);
  auto start = std::chrono::steady_clock::now();
  {
    ShaderManager shaders;
    shaders.LoadCache();
    for (int variant = 0; variant < kShaderVariants; ++variant)
    {
      std::string name = "Shaders\\Variant" + std::to_string(variant);
      InputLayoutEntry* layout = nullptr;
      CompiledShader* vertex = shaders.GetShader(name + ".vs", "BoxelVertexShader", "vs", {}, &layout, false);
      CompiledShader* pixel = shaders.GetShader(name + ".ps", "BoxelPixelShader", "ps", {}, nullptr, false);
      if (!vertex || !pixel)
        return 1;
      graphics.GetBoxelRenderer()->Begin(Matrix(), Matrix(), graphics.mProjection, 0);
      gDevice->SetInputLayout(layout->mLayout.get());
      vertex->BindShader();
      pixel->BindShader(); // no worker threads here: compiles at once
      mesh.Bind();
      gDevice->DrawIndexed(uint32_t(mesh.mIndexCount), 0, 0);
    }
    glFinish();
    shaders.SaveCache();
  }
  std::printf("%.6f\n", Seconds(std::chrono::steady_clock::now() - start));
  return 0;
}

// The model shaders' part of a game start, in a process of its own: the renderer starts (its
// shader manager loads the cache file; InitShaders requests every model permutation and compiles
// the vertex ones), then each model pixel permutation is bound once, as the first draws bind them;
// the seconds this took are printed.
int RunModelShaderStart(const std::filesystem::path& home)
{
  ::setenv("VOSTREL_BENCH_HOME", home.c_str(), 1);
  auto start = std::chrono::steady_clock::now();
  const ModelShaderSet& set = *TheBenchRenderer().GetGraphics().GetModelShaders();
  for (int position = 0; position < ModelShaderSet::kPixelShaders; ++position)
    set.PixelShader(position)->BindShader(); // no worker threads here: compiles at once
  glFinish();
  std::printf("%.6f\n", Seconds(std::chrono::steady_clock::now() - start));
  return 0;
}

// Runs a start (the child mode given) in a child process with the driver's shader cache in
// `mesaCache`.
double TimeShaderStart(const std::string& program, const char* mode, const std::filesystem::path& home,
                       const std::filesystem::path& mesaCache)
{
  std::string command = "MESA_SHADER_CACHE_DIR=\"" + mesaCache.string() + "\" \"" + program + "\" " + mode +
                        " \"" + home.string() + "\"";
  FILE* child = ::popen(command.c_str(), "r");
  double seconds = -1;
  if (!child || std::fscanf(child, "%lf", &seconds) != 1 || ::pclose(child) != 0)
    std::abort();
  return seconds;
}

std::string sProgram;
} // namespace

// The first start of a client (no cache file, an empty driver cache) against the second.
static void BM_ShaderCacheStartAgainstCompiling(benchmark::State& state)
{
  std::filesystem::path base =
    std::filesystem::temp_directory_path() / ("vostrel-shader-start." + std::to_string(::getpid()));
  double warmSeconds = 0;
  double coldSeconds = 0;
  int run = 0;
  for (auto _ : state)
  {
    std::filesystem::path home = base / std::to_string(run);
    std::filesystem::path mesa = base / ("mesa" + std::to_string(run++));
    WriteShaderVariants(home);
    coldSeconds += TimeShaderStart(sProgram, "--shader-start", home, mesa);
    double seconds = TimeShaderStart(sProgram, "--shader-start", home, mesa);
    state.SetIterationTime(seconds);
    warmSeconds += seconds;
  }
  std::filesystem::remove_all(base);
  state.counters["cache_ms"] = warmSeconds * 1e3 / double(state.iterations());
  state.counters["compile_ms"] = coldSeconds * 1e3 / double(state.iterations());
  state.counters["ratio"] = warmSeconds / coldSeconds;
}
BENCHMARK(BM_ShaderCacheStartAgainstCompiling)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The model shaders' first start (no cache file, an empty driver cache) against the second.
static void BM_ModelShaderStartWarmAgainstCold(benchmark::State& state)
{
  const std::filesystem::path base =
    std::filesystem::temp_directory_path() / ("vostrel-model-shader-start." + std::to_string(::getpid()));
  for (auto _ : state)
  {
    std::filesystem::remove_all(base);
    const double cold = TimeShaderStart(sProgram, "--model-shader-start", base / "home", base / "mesa");
    const double warm = TimeShaderStart(sProgram, "--model-shader-start", base / "home", base / "mesa");
    state.SetIterationTime(warm);
    state.counters["cold_s"] = cold;
    state.counters["warm_s"] = warm;
    state.counters["ratio"] = warm / cold;
  }
  std::filesystem::remove_all(base);
}
BENCHMARK(BM_ModelShaderStartWarmAgainstCold)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv)
{
  if (argc == 3 && std::string(argv[1]) == "--shader-start")
    return RunShaderStart(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--model-shader-start")
    return RunModelShaderStart(argv[2]);
  sProgram = argv[0];
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
