// One whole in-game frame as MainLoop::Render draws and presents it, on Mesa's software renderer
// (run under a display, such as xvfb-run): the game client in this process, in a single-player
// game of the fixed world (tests/fixed-world, continued from its save with the default content)
// with the real Server, at the shipped settings (1280 x 720, viewing range 512, grass range 60,
// clouds at resolution 2, transparency, anisotropic filtering 8). One benchmark per place of the
// world (the meadow, the hillside above the lake, the cave mouth): the flying player stands there
// until the terrain around it is streamed and meshed, and the camera looks at the place's target
// at the day's start time. Against the fill anchor (one full-screen pass of six trilinear taps of
// a 64-cubed volume), each frame paired with an anchor pass right after it so that both meet the
// same load on the machine: the ratio is the median of the pairs' ratios. The rasterizer threads'
// processor time of both stands beside the wall times. One frame more is drawn pass by pass
// (finished at each pass's start): each pass's wall time, triangles and fragments a pixel, as
// pass_<name>_ms, _triangles and _fragments. Runs: at the shipped settings ("Full Quality On
// Software Renderer" set) and with the software renderer's lighter profile, each with
// LP_NUM_THREADS=1 for the ratio and with llvmpipe's default threads for frames a second.
// A run whose server let the player go gives no figures and exits with 1.

#include "FillAnchor.h"
#include "FrameStatistics.h"
#include "LlvmpipeThreadRuns.h"
#include "RasterizerClock.h"
#include "Client/Connection/Connection.h"
#include "Client/Gui/GUIManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Render/CompiledShader.h"
#include "Client/Render/FramePassMark.h"
#include "Client/Render/MergedChunkMesh.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/ShaderManager.h"
#include "Client/Sky/Clouds.h"
#include "Client/Sky/Grass.h"
#include "Client/Sky/OITRenderer.h"
#include "Client/Sky/SkyScene.h"
#include "Client/Sky/Skydome.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Platform/Peer/Peer.h"
#include "tests/Client/Engine/TerrainGame.h"
#include "tests/Client/Engine/FixedWorld.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// The shipped start time of the day, fixed while the frames are timed.
constexpr float kTimeOfDay = 0.3f;
// The eye above the player's position (units).
constexpr float kEyeHeight = 1.5f;
// Streaming and meshing the view around the spawn point takes a while on a busy machine.
constexpr auto kGameStartLimit = std::chrono::seconds(300);
constexpr auto kMeshingLimit = std::chrono::seconds(900);

double Seconds(std::chrono::steady_clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// The run's settings: the software renderer's lighter profile when this is set, else the shipped.
constexpr const char* kProfileVariable = "VOSTREL_BENCH_SOFTWARE_PROFILE";
bool SoftwareProfile() { return std::getenv(kProfileVariable) != nullptr; }

// The harness's program folder with the fixed world and the shipped client settings (with no
// sleeps and any outgoing port).
void UseFixedWorld(SinglePlayerHarness& game)
{
  FixedWorld::Stage(game);
  SettingsFile settings;
  settings.LoadSettings((std::filesystem::path(VOSTREL_SOURCE_DIR) / "data/Vostrel.cfg").string());
  settings.SetInt("Single Player Port", game.Port());
  for (const char* key : {"Sleep time While In Login", "Sleep time", "Sleep time while Lost Focus"})
    settings.SetInt(key, -1);
  settings.SetInt("Client Outgoing Port", 0);
  settings.SetBool("Full Quality On Software Renderer", !SoftwareProfile());
  settings.SaveSettings(game.Home().File("Vostrel.cfg"));
}

bool Compiling()
{
  const auto& shaders = gGraphics->GetShaderManager()->Shaders();
  return std::any_of(shaders.begin(), shaders.end(), [](const auto& shader) { return shader->mQueued; });
}

// Index counts of one kind of buffer over the meshed render chunks.
size_t Indices(const std::function<size_t(const MergedChunkMesh&)>& count)
{
  size_t indices = 0;
  for (VoxelOcttreeBranch* chunk : TerrainGame::Branches(VoxelOcttreeBranch::kRenderChunkLevel))
    if (chunk->mMesh)
      indices += count(*chunk->mMesh);
  return indices;
}

// What the frame holds, one line a pass: each reports how much of it the game has made around the
// player, as a counter of the same name (the spawn point is the server's random choice).
struct FramePass
{
  const char* mName;
  std::function<double()> mAmount;
};
const std::vector<FramePass>& FramePasses()
{
  static const std::vector<FramePass> passes = {
    {"terrain_triangles",
     [] { return double(Indices([](const MergedChunkMesh& mesh) { return mesh.LayerBuffers(eChunkLayer0).mIndexCount; })) / 3; }},
    {"water_triangles",
     [] { return double(Indices([](const MergedChunkMesh& mesh) { return mesh.LayerBuffers(eChunkWater).mIndexCount; })) / 3; }},
    {"grass_tufts",
     [] { return gGrass->IsEnabled() ? double(Indices([](const MergedChunkMesh& mesh) { return mesh.mGrass.mIndexCount; })) / 18 : 0.0; }},
    {"clouds", [] { return gSkyScene && gSkyScene->GetClouds() ? double(gSkyScene->GetClouds()->GetResolution()) : 0.0; }},
    {"transparency", [] { return gOITRenderer ? 1.0 : 0.0; }},
  };
  return passes;
}

// The link to the server while the benchmark draws: the game answers the server once a frame
// (Network::Calc), the timed pairs run no game frame, and one frame, even one pass, on one
// rasterizer thread can outlast the peer's time-out. So at each pass of every frame, while
// waiting for the driver and between the pairs the peer's socket is serviced (at most once a
// second; what arrives waits for the game's next frame).
// The longest time the link went without service, and the pass that ended it, for the error of
// a run that lost it.
double sLongestSilence = 0.0;
std::string sSilenceEnd;
const char* sPass = "";

void ServiceLink()
{
  static auto serviced = std::chrono::steady_clock::now();
  const auto now = std::chrono::steady_clock::now();
  if (now - serviced < std::chrono::seconds(1) || gConnection == nullptr || gConnection->mNetwork.GetPeer() == nullptr)
    return;
  if (Seconds(now - serviced) > sLongestSilence)
  {
    sLongestSilence = Seconds(now - serviced);
    sSilenceEnd = sPass;
  }
  serviced = now;
  gConnection->mNetwork.GetPeer()->Service();
}

// Waits until the driver has drawn all it was given, servicing the link meanwhile: llvmpipe
// rasterizes on threads of its own.
void FinishServicingLink()
{
  constexpr GLuint64 kWaitNs = 100'000'000;
  GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  GLbitfield flags = GL_SYNC_FLUSH_COMMANDS_BIT;
  while (glClientWaitSync(fence, flags, kWaitNs) == GL_TIMEOUT_EXPIRED)
  {
    flags = 0;
    ServiceLink();
  }
  glDeleteSync(fence);
  ServiceLink();
}

// Set while a timed frame draws: its passes are not waited for one by one (the driver overlaps
// them as in the game), only where the frame waits for its drawing anyway: the transparency's
// composite reads its targets, the present shows the frame.
bool sTimedFrame = false;

bool WaitsForDrawing(const char* pass)
{
  return pass != nullptr && (std::strcmp(pass, "transparency composite") == 0 || std::strcmp(pass, "present") == 0);
}

void ServiceLinkAtPass(const char* pass)
{
  sPass = pass ? pass : "the frame's end";
  if (!sTimedFrame || WaitsForDrawing(pass))
    FinishServicingLink();
  else
    ServiceLink();
}

// Whether the server has let the player go (the peer knows before the game's next frame does).
bool LinkLost()
{
  PeerStatistics statistics;
  return gConnection == nullptr || gConnection->mServer == nullptr || gConnection->mNetwork.GetPeer() == nullptr ||
         !gConnection->mNetwork.GetPeer()->GetStatistics(gConnection->mServer->mGuid, statistics);
}

// The camera at the place, looking at its target; the day held at its start time. The grass grows
// around the player.
void HoldView(const FixedWorld::Place& place)
{
  TerrainGame::PlaceCamera(place.mEye, place.mTarget - place.mEye);
  gSkydome->SetTimeOfDay(kTimeOfDay);
  gGrass->Update(0.0f, gLocalPlayer->mPosition);
}

// Runs frames at the place until its terrain is meshed and every shader compiled: nullptr, or
// what failed. The view is turned to the place's target afterwards.
const char* SettleAt(SinglePlayerHarness& game, const FixedWorld::Place& place)
{
  const auto begin = std::chrono::steady_clock::now();
  // While the terrain streams and meshes the camera stands at the place looking up into the sky:
  // frames of the whole view at one rasterizer thread on a busy machine could outlast the
  // connection's time-out.
  TerrainGame::PlaceCamera(place.mEye, Fpt3(0.3f, 0.0f, 1.0f));
  if (!FixedWorld::RunUntilMeshed(game, place, kMeshingLimit))
  {
    std::fputs(game.Home().Read("Vostrel.log").c_str(), stderr);
    return "the terrain around the place was not meshed in time";
  }
  std::fprintf(stderr, "%s meshed after %.0f s\n", place.mName, Seconds(std::chrono::steady_clock::now() - begin));
  // The day settles, and every shader compiles (until then draws write depth only).
  int frames = 0;
  if (!game.RunUntil(
        [&] {
          gSkydome->SetTimeOfDay(kTimeOfDay);
          return ++frames > 4 && !Compiling();
        },
        kGameStartLimit))
  {
    for (const auto& shader : gGraphics->GetShaderManager()->Shaders())
      if (shader->mQueued)
        std::fprintf(stderr, "still compiling: %s %s\n", shader->mFile.c_str(), shader->mEntry.c_str());
    return "the shaders did not compile in time";
  }
  return nullptr;
}

// The longest frame while the game loaded (s).
double sLoadingLongestFrame = 0.0;

// Continues the fixed world's save and runs it until the player is in the game and flying:
// nullptr, or what failed.
const char* StartGame(SinglePlayerHarness& game)
{
  UseFixedWorld(game);
  if (game.Initialize() != 0)
    return "the client did not start";
  const auto begin = std::chrono::steady_clock::now();
  // The longest frame from "Load Save" until the player stands in the game and the terrain's
  // textures are in their final form (a software renderer expands them on the workers).
  auto frameStart = begin;
  auto loaded = [&] {
    const auto now = std::chrono::steady_clock::now();
    sLoadingLongestFrame = std::max(sLoadingLongestFrame, Seconds(now - frameStart));
    frameStart = now;
    return gGameState == eInGame && gLocalPlayer->mPosition.Scaler() > 0.0f &&
           !gVoxelRender->TerrainTexturesExpanding();
  };
  FixedWorld::Continue();
  const bool placed = game.RunUntil(loaded, kGameStartLimit);
  std::fprintf(stderr, "in game after %.0f s, the longest frame %.2f s, the terrain's textures %s\n",
               Seconds(std::chrono::steady_clock::now() - begin), sLoadingLongestFrame,
               gVoxelRender->TerrainArray().mExpanded ? "expanded" : "compressed");
  if (!placed || !TerrainGame::Fly(game))
  {
    std::fputs(game.Home().Read("Vostrel.log").c_str(), stderr);
    return "the game did not start, or the player did not take off";
  }
  gFramePassListener = &ServiceLinkAtPass;
  return nullptr;
}

// The game, started once a process: the benchmark's later runs (with more iterations) draw in
// it again. Released before main returns (ReleaseGame): its shutdown needs the client's own
// statics, which the process's exit may have destroyed first.
std::unique_ptr<SinglePlayerHarness> sGame;

void ReleaseGame()
{
  gFramePassListener = nullptr;
  sGame.reset();
}

// What ended the run's game (it could not start or settle at a place, or the server let the
// player go): the benchmarks after it skip with it, and the run exits with 1.
std::string sFailure;

// Null, with sFailure set, when the game could not be started or has lost its server.
SinglePlayerHarness* TheGame()
{
  if (!sGame && sFailure.empty())
  {
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    sGame = std::make_unique<SinglePlayerHarness>();
    if (const char* error = StartGame(*sGame))
      sFailure = error;
  }
  return sFailure.empty() ? sGame.get() : nullptr;
}

// False, with the run's failure set and logged, once the server has let the player go: frames
// drawn without it would measure a game with nothing streamed or moving.
bool LinkHolds(benchmark::State& state)
{
  if (!LinkLost())
    return true;
  sFailure = "the server let the player go (a frame outlasted the link's time-out): no figures";
  std::fprintf(stderr, "InGameFrameBench: %s; the longest silence %.1f s, up to the pass \"%s\"\n",
               sFailure.c_str(), sLongestSilence, sSilenceEnd.c_str());
  if (sGame)
    std::fputs(sGame->Home().Read("Vostrel.log").c_str(), stderr);
  state.SkipWithError(sFailure.c_str());
  return false;
}

// Each pass of one frame: the commands before its mark are finished, then its wall time runs and
// the driver counts its fragments and clipped triangles until the next mark.
class PassMeasure
{
public:
  struct Figures
  {
    double mSeconds = 0.0;
    GLuint64 mFragments = 0;
    GLuint64 mTriangles = 0;
  };

  PassMeasure() { sMeasure = this; }
  ~PassMeasure() { sMeasure = nullptr; }

  // Draws the frame pass by pass; the figures add up per pass name.
  std::map<std::string, Figures> Frame(MainLoop& loop)
  {
    gFramePassListener = &PassMeasure::OnMark;
    loop.Render();
    OnMark(nullptr);
    gFramePassListener = &ServiceLinkAtPass;
    return mFigures;
  }

private:
  static void OnMark(const char* pass) { sMeasure->Mark(pass); }

  void Mark(const char* pass)
  {
    FinishServicingLink();
    const auto now = std::chrono::steady_clock::now();
    if (!mPass.empty())
    {
      glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
      glEndQuery(GL_CLIPPING_OUTPUT_PRIMITIVES_ARB);
      Figures& figures = mFigures[mPass];
      figures.mSeconds += Seconds(now - mStart);
      GLuint64 count = 0;
      glGetQueryObjectui64v(mQueries[0], GL_QUERY_RESULT, &count);
      figures.mFragments += count;
      glGetQueryObjectui64v(mQueries[1], GL_QUERY_RESULT, &count);
      figures.mTriangles += count;
      glDeleteQueries(2, mQueries);
    }
    mPass = pass ? pass : "";
    if (pass == nullptr)
      return;
    glGenQueries(2, mQueries);
    glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, mQueries[0]);
    glBeginQuery(GL_CLIPPING_OUTPUT_PRIMITIVES_ARB, mQueries[1]);
    mStart = std::chrono::steady_clock::now();
  }

  static inline PassMeasure* sMeasure = nullptr;
  std::map<std::string, Figures> mFigures;
  std::string mPass;
  GLuint mQueries[2] = {};
  std::chrono::steady_clock::time_point mStart;
};

void CountPasses(MainLoop& loop, benchmark::State& state)
{
  PassMeasure measure;
  for (const auto& [pass, figures] : measure.Frame(loop))
  {
    std::string name = "pass_" + pass;
    std::replace(name.begin(), name.end(), ' ', '_');
    state.counters[name + "_ms"] = figures.mSeconds * 1e3;
    state.counters[name + "_triangles"] = double(figures.mTriangles);
    state.counters[name + "_fragments"] = double(figures.mFragments) / (kWidth * kHeight);
  }
}

double Median(std::vector<double> values)
{
  if (values.empty())
    return 0.0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Called right after an anchor pass. The anchor draws with OpenGL directly, behind the device's
// state cache, so the device's state is reset: a game frame drawn before that would draw with no
// vertex array bound, which the driver refuses.
void AfterAnchor()
{
  gDevice->ResetState();
  ServiceLink();
}

// The place whose terrain was last meshed: the benchmark's later runs there draw at once.
const FixedWorld::Place* sSettled = nullptr;

void BM_InGameFrameAgainstFillAnchor(benchmark::State& state, const FixedWorld::Place& place)
{
  state.SetLabel(LlvmpipeThreadsLabel() + (SoftwareProfile() ? ", software profile" : ", shipped settings"));
  SinglePlayerHarness* game = TheGame();
  if (game == nullptr)
  {
    state.SkipWithError(sFailure.c_str());
    return;
  }
  if (!LinkHolds(state))
    return;
  if (sSettled != &place)
  {
    if (const char* error = SettleAt(*game, place))
    {
      sFailure = error;
      state.SkipWithError(error);
      return;
    }
    sSettled = &place;
  }
  // Whole frames at the view until every shader it asks for is compiled (a compile finishes in the
  // game's frame, not in a bare draw).
  int frames = 0;
  if (!game->RunUntil(
        [&] {
          HoldView(place);
          return ++frames > 1 && !Compiling();
        },
        kGameStartLimit))
  {
    sFailure = "the shaders of the view did not compile in time";
    state.SkipWithError(sFailure.c_str());
    return;
  }
  MainLoop& loop = game->Loop();
  loop.Render();
  for (const FramePass& pass : FramePasses())
    state.counters[pass.mName] = pass.mAmount();
  CountFrameWork([&] { loop.Render(); }, kWidth * kHeight, state);
  CountPasses(loop, state);
  if (!LinkHolds(state))
    return;
  FillAnchor anchor(kWidth, kHeight);
  if (!anchor.Ready())
  {
    state.SkipWithError("the fill anchor could not be made");
    return;
  }
  anchor.Pass();
  AfterAnchor();
  double frameSeconds = 0.0, anchorSeconds = 0.0, frameRaster = 0.0, anchorRaster = 0.0;
  std::vector<double> ratios;
  for (auto _ : state)
  {
    double raster = RasterizerMs();
    auto start = std::chrono::steady_clock::now();
    sTimedFrame = true;
    const int result = loop.Render();
    sTimedFrame = false;
    if (result != 0)
    {
      state.SkipWithError("a frame failed");
      break;
    }
    glFinish();
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    frameRaster += RasterizerMs() - raster;
    state.SetIterationTime(seconds);
    frameSeconds += seconds;
    raster = RasterizerMs();
    start = std::chrono::steady_clock::now();
    anchor.Pass();
    const double anchorPass = Seconds(std::chrono::steady_clock::now() - start);
    anchorSeconds += anchorPass;
    anchorRaster += RasterizerMs() - raster;
    if (anchorPass > 0.0)
      ratios.push_back(seconds / anchorPass);
    AfterAnchor();
  }
  if (!LinkHolds(state))
    return;
  const double count = double(std::max<int64_t>(state.iterations(), 1));
  state.counters["frame_ms"] = frameSeconds * 1e3 / count;
  state.counters["anchor_ms"] = anchorSeconds * 1e3 / count;
  state.counters["ratio"] = Median(ratios);
  state.counters["frame_rasterizer_cpu_ms"] = frameRaster / count;
  state.counters["anchor_rasterizer_cpu_ms"] = anchorRaster / count;
  state.counters["frames_a_second"] = frameSeconds > 0.0 ? count / frameSeconds : 0.0;
  state.counters["driver_errors"] = double(gDevice->ErrorCount());
  state.counters["link_silence_s"] = sLongestSilence;
  state.counters["loading_longest_frame_s"] = sLoadingLongestFrame;
  state.counters["terrain_textures_expanded"] = gVoxelRender->TerrainArray().mExpanded ? 1.0 : 0.0;
}
BENCHMARK_CAPTURE(BM_InGameFrameAgainstFillAnchor, meadow, FixedWorld::kPlaces[0])
  ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(15.0);
BENCHMARK_CAPTURE(BM_InGameFrameAgainstFillAnchor, hillside, FixedWorld::kPlaces[1])
  ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(15.0);
BENCHMARK_CAPTURE(BM_InGameFrameAgainstFillAnchor, cave_mouth, FixedWorld::kPlaces[2])
  ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(15.0);
} // namespace

int main(int argc, char** argv)
{
  if (InLlvmpipeRun())
  {
    const int result = RunPerLlvmpipeThreads(argc, argv, {}, ReleaseGame);
    return sFailure.empty() ? result : 1;
  }
  ::unsetenv(kProfileVariable);
  const int shipped = RunPerLlvmpipeThreads(argc, argv, {1, 0}, ReleaseGame);
  ::setenv(kProfileVariable, "1", 1);
  const int software = RunPerLlvmpipeThreads(argc, argv, {1, 0}, ReleaseGame);
  return shipped != 0 ? shipped : software;
}
