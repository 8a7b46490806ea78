#pragma once
// The terrain renderer. Each frame in game it collects the dirty regions of the voxel tree in one
// of the eight octant boxes around the camera, keeps them in a queue sorted by distance and hands
// the nearest to the workers as meshing jobs while the pool's queue is short; every 2.5 seconds it
// weighs the memory the terrain takes and, when video or system memory runs short, frees far
// terrain and cuts the viewing range.
//
// One global instance (gVoxelRender), created at start-up after the graphics device; it reads the
// voxel tree, thread pool, world map, physics world, graphics and console through their globals.
// Main thread only.

#include "Client/Render/DepthCopy.h"
#include "Client/Render/TextureArray.h"
#include "Client/Render/TextureArrayExpansion.h"
#include "Client/Terrain/VoxelToVertexJob.h"
#include "Client/World/VoxelOcttreeBranch.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class SettingsFile;
class Texture;
class WorldQuadBatch;

class VoxelRender
{
public:
  static constexpr float kMemoryCheckInterval = 2.5f;
  static constexpr uint64_t kDefaultSystemMemoryLimit = uint64_t(2500) << 20;
  static constexpr uint64_t kSystemMemoryStep = uint64_t(50) << 20;
  // A cut takes this much off the range, and never goes below the floor.
  static constexpr float kRangeCut = 50.0f;
  static constexpr float kRangeFloor = 50.0f;
  // The depth pre-pass reaches this far (units).
  static constexpr float kDepthPrepassRange = 100.0f;
  // Regions whose centre lies this close to the map's edge are never meshed.
  static constexpr float kMapEdgeMargin = 16.0f;

  // Reads "Video Ram Headroom" (KiB) and "Branches Per Frame". The settings must outlive it.
  explicit VoxelRender(SettingsFile& settings);
  ~VoxelRender();
  VoxelRender(const VoxelRender&) = delete;
  VoxelRender& operator=(const VoxelRender&) = delete;

  // After the device exists: the copy of the scene depth the water reads (a failure only logged:
  // the water then draws without it), and the free system memory the device measured becomes the
  // working-set limit.
  void CreateRenderTargets();
  void SetSystemMemoryLimit(uint64_t bytes) { mSystemMemoryLimit = bytes; }

  // Once a frame in game: the memory check when due, then ScheduleMeshing.
  void Calc(float dt);
  void ScheduleMeshing();
  // Frees far terrain and cuts the range when memory is short (the 2.5-second check).
  void CheckMemory();

  // The range a cut leaves: 50 below the smaller of the two ranges, not below the floor.
  static float ReducedRange(float viewingRange, float serverRange);
  // Sorts `found` by distance and merges it into the sorted queue, new entries first on ties.
  static void MergeIntoQueue(std::deque<BranchDistance>& queue, std::vector<BranchDistance>& found);

  // The scene pass: a depth pre-pass of the single-material layer to 100 units, then that layer
  // and the blended one to the server's view range. 0 or the negative result of the matrices.
  int Render();
  // The water pass after the opaque scene: the scene depth copied for the shader to read, then
  // the water layer of the render chunks in view, premultiplied over the scene and reflecting the
  // graphics' environment cube, and, with the local player's camera under water, a quad of water
  // over the whole view. 0.
  int RenderWater();
  // One shadow cascade: both layers' depth with the light manager's light view and projection,
  // culled by the graphics' current frustum. 0 or the negative result of the matrices.
  int RenderShadow();
  // The slice of a terrain texture name (exact bytes), appending names not listed yet.
  int32_t GetTerrainTextureIndex(const std::string& name);
  // At game start, after the material table: every listed terrain texture into its slice of the
  // terrain array (BC1 sRGB) and its normal map into the normal array (BC5), at the size the
  // "Terrain Texture Quality" gives, then the noise texture. 0, or the negative result of the
  // first file that fails (its name in the log), which ends the game start. On a software
  // renderer the terrain textures' expansion to RGBA starts on the workers.
  int LoadTerrainTextures();
  // Once a frame: the expansion's progress; once whole, the expanded array replaces the
  // compressed one (the log says so).
  void ExpandTerrainTextures();
  // The slice size of a "Terrain Texture Quality": 1024 >> the quality clamped to 0 to 3.
  static uint32_t TerrainTextureSize(int quality);
  // The normal map's name: "_Normal" three characters before the name's last '.', 'd' or 's'
  // (before the extension of a ".dds" name). False for a name without them, or too short for it.
  static bool NormalMapName(const std::string& name, std::string& normalName);
  // Lets the terrain textures go; before the graphics device goes.
  void Release();
  const std::vector<std::string>& TerrainTextures() const { return mTerrainTextures; }
  // The terrain material array, for the boxes drawn in terrain materials.
  GfxTexture* TerrainMaterials() const { return mTerrainArray.GetView(); }
  const TextureArray& TerrainArray() const { return mTerrainArray; }
  // Whether the terrain's textures are being expanded (a software renderer, until they are whole).
  bool TerrainTexturesExpanding() const { return mExpansion.Running(); }

  // Short jobs waiting in the thread pool.
  static size_t QueuedJobCount();

  const std::deque<BranchDistance>& Queue() const { return mQueue; }
  size_t FreeJobCount() const { return mFreeJobs.size(); }
  int BranchesPerFrame() const { return mBranchesPerFrame; }
  uint64_t SystemMemoryLimit() const { return mSystemMemoryLimit; }
  // Memory checks made so far.
  uint32_t MemoryChecks() const { return mMemoryChecks; }

private:
  // The octant box corner for this frame; the octant advances.
  Ipt3 NextCorner(Ipt3 cameraCell);
  void Dispatch(BranchDistance entry, size_t& queued);
  bool InsideMap(const VoxelOcttreeBranch& region) const;
  std::unique_ptr<VoxelToVertexJob> TakeJob();
  void RecycleJob(std::unique_ptr<ThreadJob> job);
  // Video memory: frees GPU buffers beyond 1.3 x the range, then cuts while still over the limit.
  bool CheckVideoMemory();
  void CheckSystemMemory();
  // Stores a cut range in the graphics object and tells the server.
  void ApplyRange(float range);
  int64_t TerrainVideoKiB() const;
  // The texture manager's textures and the terrain array.
  int64_t TextureVideoKiB() const;
  // The terrain array, normal array and noise texture to their pixel slots (0, 1, 3).
  void BindTerrainTextures() const;
  // The underwater quad just ahead of the camera, across the local player's view.
  void MoveUnderwaterQuad();

  SettingsFile& mSettings;
  float mCheckTimer = 0.0f;
  int mVideoHeadroom = 0;
  int mBranchesPerFrame = 0;
  int mOctant = 0;
  std::deque<BranchDistance> mQueue;
  std::vector<std::unique_ptr<VoxelToVertexJob>> mFreeJobs;
  std::vector<std::string> mTerrainTextures;
  TextureArray mTerrainArray;
  TextureArray mNormalArray;
  TextureArrayExpansion mExpansion;
  std::chrono::steady_clock::time_point mExpansionStart;
  Texture* mNoise = nullptr;
  DepthCopy mDepthCopy;
  // Holds the one quad the water pass lays over the view under water; null without a vertex pool.
  std::unique_ptr<WorldQuadBatch> mUnderwater;
  uint32_t mUnderwaterQuad = 0;
  uint64_t mSystemMemoryLimit = kDefaultSystemMemoryLimit;
  uint32_t mMemoryChecks = 0;
};

// The terrain renderer; null before start-up creates it and after shutdown.
extern VoxelRender* gVoxelRender;
