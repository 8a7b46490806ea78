#pragma once
// Grass: tufts on the grass materials' terrain near the local player, swaying in the wind. The
// tufts of a render chunk are made from its merged mesh's CPU arrays (GrassTufts) the first time
// the chunk comes within "Viewing Range Grass" after each rebuild, kept in the mesh's grass
// buffers and drawn with one call per chunk; leaving the range keeps them. The wind is one
// 64-byte block a frame (vertex constant slot 2) from a fractal noise curve; the grass shaders
// (Main.vs and Main.ps with SHADER_GRASS) raise the blades, bend them and fade them out towards
// the range.
//
// Grass exists while the range is at least 30 and the device's feature level is above 10.0. One
// global instance (gGrass), created at start-up; each game start initializes it again, releasing
// what the earlier one made. Main thread.

#include "Client/Render/ConstantBuffer.h"
#include "Client/Render/ShaderDefine.h"
#include "Client/Sky/GrassTufts.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CompiledShader;
class Frustum;
struct IndexRun;
struct InputLayoutEntry;
class MergedChunkMesh;
class SettingsFile;
class Texture;
class VoxelOcttreeBranch;

// The wind rows the grass vertex shader reads: (0, s, 0), (0, 0.4 s sin 12t, 0),
// (0, 0.4 s sin 9t, 0) and the camera's up axis; each row's fourth float stays 0.
struct GrassWindBlock
{
  float mRows[4][4] = {};
};
static_assert(sizeof(GrassWindBlock) == 64);

class Grass
{
public:
  static constexpr float kLeastRange = 30.0f;
  static constexpr uint32_t kWindSlot = 2;
  // The grass time starts again at 0 once it passes this (seconds).
  static constexpr float kTimeWrap = 10000.0f;
  // Wind blows while the noise is above this.
  static constexpr float kCalmNoise = 0.9f;
  static constexpr int kNoiseLength = 2048;
  // The range box never reaches farther than this from the player (units): the world's width.
  static constexpr int32_t kFarthestReach = 32768;

  // The settings must outlive the grass.
  explicit Grass(const SettingsFile& settings);
  ~Grass();
  Grass(const Grass&) = delete;
  Grass& operator=(const Grass&) = delete;

  // Whether grass exists at that range and feature level.
  static bool IsEnabledFor(float range, int featureLevel);
  // The wind strength of a noise sample: what lies above kCalmNoise.
  static float WindStrength(float noise);
  static GrassWindBlock MakeWindBlock(float time, float noise, Fpt3 cameraUp);
  // The noise sample the wind reads at that time.
  static int NoiseIndex(float time);
  // The grass time after a step: it restarts at 0 once past kTimeWrap.
  static float Advance(float time, float dt);
  // The range as a shader define's text: default stream formatting ("60", "62.5").
  static std::string RangeText(float range);
  // How far from the player grass is made and drawn: its range, but no farther than the terrain
  // is drawn (a range far beyond it would only make grass no one sees).
  static float Reach(float range, float viewingRange);
  // The cells of the render octree within the range of the position: the box from
  // (p - r) / 2 to (p + r) / 2, p the position and r the range (held to kFarthestReach) truncated.
  static void RangeBox(Fpt3 position, float range, Ipt3& low, Ipt3& high);

  // At game start: releases what an earlier game made, reads "Viewing Range Grass" and, above
  // feature level 10.0, makes the shaders, the wind block and the noise curve. 0, or the negative
  // result of the shaders or the wind block (after a log line), which ends the game start.
  int Initialize();
  // The vertex and pixel shaders for the current range. 0, or -1 when either cannot be had.
  int InitShaders();
  // A new grass range from the options: kept, and the shaders made again for it once a game made
  // them (a failure is logged; the old shaders are then gone and grass is off).
  void SetRange(float range);
  // Once a frame in game: the time, the wind block, and the tufts of the render chunks within the
  // range of the player that were rebuilt since their last tufts.
  void Update(float dt, Fpt3 player);
  // Among the transparent passes: the tufts of the render chunks within the range of the player
  // that the frame's view frustum holds, lit by the lights around the camera.
  void Render(Fpt3 player);
  // Makes the mesh's tufts into its grass buffers (replacing the old ones).
  void GenerateForMesh(MergedChunkMesh& mesh);
  // Lets the shaders' layout entry, the wind block and the noise curve go; grass is then off.
  void Release();

  // The ids of "Grass" and "Sparse Grass" in the material list, -1 for a name it lacks (logged
  // once per game start).
  GrassTufts::Materials FindMaterials();

  bool IsEnabled() const { return mEnabled; }
  float Range() const { return mRange; }
  const GrassWindBlock& WindBlock() { return mWind[0]; }
  // The process-wide grass time (seconds), and a new start for it (the wind follows from it).
  static float Time();
  static void SetTime(float seconds);

private:
  // Distance past the range within which a run is still drawn, for the shader's rounding.
  static constexpr float kRangeMargin = 1.0f;
  // Farther than a blade can rise and sway from the ground it lies on (units).
  static constexpr float kMostRise = 10.0f;

  // Whether a run of tufts can show a blade: some corner within the range of the camera, and its
  // box, widened by the blades' rise, in the view.
  bool CanShow(const IndexRun& run, Fpt3 camera, const Frustum& frustum) const;
  void DrawRuns(const std::vector<IndexRun>& runs, Fpt3 camera, const Frustum& frustum) const;
  std::vector<ShaderDefine> VertexDefines() const;
  void CollectInRange(Fpt3 player, std::vector<VoxelOcttreeBranch*>& chunks) const;
  int FeatureLevel() const;

  const SettingsFile& mSettings;
  CompiledShader* mPixelShader = nullptr;
  CompiledShader* mVertexShader = nullptr;
  InputLayoutEntry* mLayout = nullptr;
  ConstantBuffer<GrassWindBlock> mWind;
  std::vector<float> mNoise;
  Texture* mTexture = nullptr;
  float mRange = 0.0f;
  bool mEnabled = true;
  bool mMissingMaterialsLogged = false;
};

// The grass; null before start-up creates it and after shutdown.
extern Grass* gGrass;
