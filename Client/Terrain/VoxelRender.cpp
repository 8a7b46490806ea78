/*
 * Turns changed voxel regions into meshes and draws them, while keeping the terrain's memory in
 * bounds. Calc drives the upkeep: a timed memory check may shorten the viewing range, then
 * ScheduleMeshing collects regions into a sorted queue and Dispatch passes them to the thread pool
 * as jobs, which come back through RecycleJob for reuse. The terrain texture list fixes the slice
 * numbers, so names must be registered before LoadTerrainTextures fills the arrays. The render
 * passes share device slots and state, so each binds what it needs. Tree coordinates are half of
 * world units, hence the factors 0.5 and 2.
 */
#include "Client/Terrain/VoxelRender.h"

#include "Client/Console/Console.h"
#include "Client/Lights/LightList.h"
#include "Client/Lights/LightManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Render/ChunkMeshSource.h"
#include "Client/Render/Frustum.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/GraphicsStateTables.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SoftwareRendererProfile.h"
#include "Client/Render/Texture.h"
#include "Client/Render/TextureManager.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/Render/VoxelShader.h"
#include "Client/Render/WorldQuadBatch.h"
#include "Client/Shadows/ShadowShader.h"
#include "Client/Sky/SkyScene.h"
#include "Client/Sky/WaterShader.h"
#include "Client/Threads/ThreadPool.h"
#include "Client/World/PhysicsWorld.h"
#include "Client/World/VoxelOctree.h"
#include "Client/World/WorldMap.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/MemoryPool.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/World/DDSImage.h"
#include "Platform/Gfx/GfxDevice.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>
#include <unistd.h>

VoxelRender* gVoxelRender = nullptr;

namespace
{
constexpr uint32_t kWavesSlot = 1;
// BindTerrainTextures puts the noise texture in this same slot, so the water pass displaces it and
// the scene pass has to bind it again each time.
constexpr uint32_t kDepthCopySlot = 3;
constexpr uint32_t kEnvironmentSlot = 5;
// The underwater quad: this far ahead of the camera, its axes this long.
constexpr float kUnderwaterQuadDistance = 0.8f;
// At 12.5 times the quad's distance, this length puts the edges outside the view.
constexpr float kUnderwaterQuadScale = 10.0f;

// The resident size of this process in bytes; 0 when it cannot be read.
uint64_t WorkingSetBytes()
{
  // The first two fields of statm are the total and the resident size, both counted in pages.
  std::ifstream statm("/proc/self/statm");
  uint64_t totalPages = 0;
  uint64_t residentPages = 0;
  // A result of 0 is never above the limit, so a failed read cuts no range.
  if (!(statm >> totalPages >> residentPages))
    return 0;
  // sysconf reports failure as -1, which would become a huge unsigned factor; 4096 stands in for
  // it.
  long pageSize = sysconf(_SC_PAGESIZE);
  return residentPages * uint64_t(pageSize > 0 ? pageSize : 4096);
}

std::string RangeText(float range) { return std::to_string(int(std::lround(range))); }

Fpt3 CameraPosition() { return gGraphics ? gGraphics->mCamera.mPos : Fpt3(); }
} // namespace

VoxelRender::VoxelRender(SettingsFile& settings)
  : mSettings(settings),
    mVideoHeadroom(std::max(0, settings.GetInt("Video Ram Headroom"))),
    mBranchesPerFrame(settings.GetInt("Branches Per Frame"))
{
  if (mBranchesPerFrame < 0)
  {
    // Below 0 no region would ever be meshed.
    LOG_WARNING("\"Branches Per Frame\" is " + std::to_string(mBranchesPerFrame) + "; 0 is used");
    mBranchesPerFrame = 0;
  }
  // Without the pool the batch stays null, and the water pass checks for that before it touches
  // the quad.
  if (gVertexBufferPool)
  {
    mUnderwater = std::make_unique<WorldQuadBatch>(*gVertexBufferPool);
    mUnderwaterQuad = mUnderwater->ReserveQuad();
  }
}

// Defined here because the header only forward-declares WorldQuadBatch, and unique_ptr needs the
// complete type to delete it.
VoxelRender::~VoxelRender() = default;

void VoxelRender::CreateRenderTargets()
{
  if (gGraphics && gDevice &&
      mDepthCopy.Create(uint32_t(gGraphics->mClientWidth), uint32_t(gGraphics->mClientHeight),
                        uint32_t(gGraphics->mMsaaCount)) < 0)
    LOG_ERROR("Could not create the copy of the scene depth; water is drawn without it");
  // A measurement of 0 keeps the default limit of 2500 MiB.
  if (gGraphics && gGraphics->mFreeSystemMemory > 0)
    mSystemMemoryLimit = gGraphics->mFreeSystemMemory;
}

void VoxelRender::Calc(float dt)
{
  mCheckTimer += dt;
  if (mCheckTimer > kMemoryCheckInterval)
  {
    // Reset to zero rather than reduced by the interval, so one very long frame leads to one check
    // and not to several in a row.
    mCheckTimer = 0.0f;
    CheckMemory();
  }
  // Runs after the memory check, so that the octant box is already sized by a range that was just
  // cut.
  ScheduleMeshing();
}

float VoxelRender::ReducedRange(float viewingRange, float serverRange)
{
  // Ranges of 300 and 250 give 200; 80 and 250 would give 30 and are held at 50.
  return std::max(kRangeFloor, std::min(viewingRange, serverRange) - kRangeCut);
}

void VoxelRender::MergeIntoQueue(std::deque<BranchDistance>& queue, std::vector<BranchDistance>& found)
{
  // The queue must already be sorted; one pass then merges the two. A queue of 4, 9 and found
  // entries 9, 1 give 1, 4, the new 9, the old 9. Old entries keep the distance they were
  // collected with, so their order reflects where the camera was then.
  auto nearer = [](const BranchDistance& a, const BranchDistance& b) { return a.mDistanceSquared < b.mDistanceSquared; };
  std::sort(found.begin(), found.end(), nearer);
  std::deque<BranchDistance> merged;
  auto old = queue.begin();
  for (const BranchDistance& entry : found)
  {
    while (old != queue.end() && old->mDistanceSquared < entry.mDistanceSquared)
      merged.push_back(*old++);
    merged.push_back(entry);
  }
  merged.insert(merged.end(), old, queue.end());
  queue.swap(merged);
}

size_t VoxelRender::QueuedJobCount()
{
  if (!gThreadPool)
    return 0;
  // The lock ends with this function, so the count is a snapshot; workers may already have taken
  // jobs when the caller uses it.
  std::shared_lock<std::shared_mutex> lock(gThreadPool->VoxelLock());
  return gThreadPool->GetPendingCount();
}

Ipt3 VoxelRender::NextCorner(Ipt3 cameraCell)
{
  // Half the range in world units is the whole range in tree cells: a range of 200 gives 100
  // cells, which span 200 units.
  const int32_t half = int32_t(gGraphics ? gGraphics->mViewingRange * 0.5f : 0.0f);
  // Each bit of the octant picks the sign of one axis. Octant 5, binary 101, lies at plus x, minus
  // y and plus z.
  Ipt3 corner(cameraCell.mX + ((mOctant & 1) ? half : -half), cameraCell.mY + ((mOctant & 2) ? half : -half),
              cameraCell.mZ + ((mOctant & 4) ? half : -half));
  // The octant advances on every call, even when nothing is pending, so eight calls go round the
  // whole surroundings.
  mOctant = (mOctant + 1) % 8;
  return corner;
}

void VoxelRender::ScheduleMeshing()
{
  if (!gVoxelOctree || !gThreadPool)
    return;
  const Fpt3 camera = CameraPosition();
  const Ipt3 cameraCell(int32_t(camera.mX * 0.5f), int32_t(camera.mY * 0.5f), int32_t(camera.mZ * 0.5f));
  const Ipt3 corner = NextCorner(cameraCell);
  if (gVoxelOctree->mPending)
  {
    std::vector<BranchDistance> found;
    gVoxelOctree->CollectDirty(corner, cameraCell, camera, found);
    MergeIntoQueue(mQueue, found);
  }
  // The pool is asked once; Dispatch then counts up for each job it really queues. With a limit of
  // 4 and 3 jobs waiting, two more go out, at 3 and at 4, and the loop stops at 5. Regions outside
  // the map leave the count alone and so use up none of the limit.
  size_t queued = QueuedJobCount();
  size_t walked = 0;
  // 0 still lets one job out when the pool is idle.
  while (walked < mQueue.size() && int64_t(queued) <= int64_t(mBranchesPerFrame))
    Dispatch(mQueue[walked++], queued);
  // The handled entries lie at the front and go in one erase, including those that Dispatch turned
  // away.
  mQueue.erase(mQueue.begin(), mQueue.begin() + std::ptrdiff_t(walked));
  if (gVoxelOctree->mRebuildBelow)
    gVoxelOctree->RebuildMeshes(corner, cameraCell);
}

void VoxelRender::Dispatch(BranchDistance entry, size_t& queued)
{
  VoxelOcttreeBranch& region = *entry.mBranch;
  std::unique_ptr<VoxelToVertexJob> job = TakeJob();
  MeshingContext context{gVoxelOctree, &gThreadPool->VoxelLock(), gPhysicsWorld};
  job->Prepare(context, region);
  // Bound before the job is queued, because the pool owns it afterwards. This is the way a
  // finished job gets back to the free list.
  job->mCompletion = ThreadJob::Completion::Bind<&VoxelRender::RecycleJob>(this);
  region.ClearPendingUpward();
  std::shared_lock<std::shared_mutex> lock(gThreadPool->VoxelLock());
  if (InsideMap(region))
  {
    gThreadPool->QueueJob(std::move(job));
    ++queued;
  }
  else
  {
    // No worker will see this job, so it returns to the free list at once, and the region's queued
    // mark is taken back here because no completion follows.
    job->Recycle();
    mFreeJobs.push_back(std::move(job));
    region.mQueued = false;
  }
  // Cleared on both paths; a region beyond the map's margin would otherwise stay dirty without
  // ever being meshed.
  region.mDirty = false;
}

bool VoxelRender::InsideMap(const VoxelOcttreeBranch& region) const
{
  // Without a map no region counts as inside, so nothing is queued.
  if (!gWorldMap)
    return false;
  // The centre is stored in tree cells and the bounds are in world units. With bounds from 0 to
  // 1024 on an axis, centres from 16 to 1008 pass, both ends included.
  const Fpt3 centre(float(region.mCentre.mX) * 2.0f, float(region.mCentre.mY) * 2.0f,
                    float(region.mCentre.mZ) * 2.0f);
  const Fpt3 low = gWorldMap->mBoundsMin + Fpt3(kMapEdgeMargin, kMapEdgeMargin, kMapEdgeMargin);
  const Fpt3 high = gWorldMap->mBoundsMax - Fpt3(kMapEdgeMargin, kMapEdgeMargin, kMapEdgeMargin);
  return low.mX <= centre.mX && centre.mX <= high.mX && low.mY <= centre.mY && centre.mY <= high.mY &&
         low.mZ <= centre.mZ && centre.mZ <= high.mZ;
}

std::unique_ptr<VoxelToVertexJob> VoxelRender::TakeJob()
{
  // The list grows to the number of jobs that were out at the same time; after that, jobs are
  // reused instead of allocated.
  if (mFreeJobs.empty())
    return std::make_unique<VoxelToVertexJob>();
  std::unique_ptr<VoxelToVertexJob> job = std::move(mFreeJobs.back());
  mFreeJobs.pop_back();
  return job;
}

void VoxelRender::RecycleJob(std::unique_ptr<ThreadJob> job)
{
  // The downcast holds because Dispatch binds this completion to VoxelToVertexJob objects alone.
  // Binding it to another job type would break it.
  auto* meshing = static_cast<VoxelToVertexJob*>(job.release());
  meshing->Recycle();
  mFreeJobs.emplace_back(meshing);
}

void VoxelRender::CheckMemory()
{
  if (!gGraphics || !gVoxelOctree)
    return;
  ++mMemoryChecks;
  if (CheckVideoMemory() && gConsole)
    gConsole->AddItem("Viewing range reduced to " + RangeText(gGraphics->mViewingRange) + " due to lack of video ram");
  // Taken after the video memory check, so a range cut there already shrinks this box. A range of
  // 200 keeps 300 units each way, passed to the tree as 150 cells.
  const float far = 1.5f * gGraphics->mViewingRange;
  const Fpt3 camera = CameraPosition();
  const Fpt3 reach(far, far, far);
  gVoxelOctree->FreeOutside((camera + reach) * 0.5f, (camera - reach) * 0.5f, false);
  CheckSystemMemory();
}

// Reads the tree without a null test; CheckMemory makes sure it exists before anything here is
// called.
int64_t VoxelRender::TerrainVideoKiB() const { return int64_t(gVoxelOctree->GetVideoMemoryUsage()) / 1024; }

int64_t VoxelRender::TextureVideoKiB() const
{
  const uint64_t loaded = gTextureManager ? gTextureManager->GetTotalSize() : 0;
  return int64_t(loaded >> 10) + int64_t(mTerrainArray.GetMemoryUsage() >> 10);
}

bool VoxelRender::CheckVideoMemory()
{
  Graphics& graphics = *gGraphics;
  // A driver that gives no memory figure leaves nothing to measure against.
  if (graphics.mVideoMemory <= 0)
    return false;
  // Measured once, since the loop below gives up terrain only and leaves the textures as they are.
  const int64_t textures = TextureVideoKiB();
  // The headroom and both usage figures are in KiB, so the device's figure is scaled to match:
  // 2048 becomes 2097152.
  const int64_t limit = int64_t(graphics.mVideoMemory) * 1024;
  int64_t terrain = TerrainVideoKiB();
  bool cut = false;
  // Each pass frees first and cuts only if that was not enough. From a range of 300, with a server
  // range no smaller, it frees beyond 390 units, cuts to 250, then frees beyond 325. Every cut
  // lowers the range until the floor, so the loop ends.
  while (textures + terrain + mVideoHeadroom > limit)
  {
    const float near = 1.3f * graphics.mViewingRange;
    const Fpt3 camera = CameraPosition();
    const Fpt3 reach(near, near, near);
    gVoxelOctree->FreeOutside((camera + reach) * 0.5f, (camera - reach) * 0.5f, true);
    terrain = TerrainVideoKiB();
    if (textures + terrain + mVideoHeadroom <= limit)
      break;
    // At the floor nothing more can be given up; the next check tries again.
    if (graphics.mViewingRange <= kRangeFloor)
      break;
    ApplyRange(ReducedRange(graphics.mViewingRange, graphics.mServerViewRange));
    // Stores the shorter range in the settings as well; the cut for system memory changes only the
    // running value.
    mSettings.SetFloat("Viewing Range", graphics.mViewingRange);
    cut = true;
  }
  // True only when the range was cut. Freeing buffers alone returns false, and the player gets no
  // message.
  return cut;
}

void VoxelRender::CheckSystemMemory()
{
  const uint64_t workingSet = WorkingSetBytes();
  if (workingSet <= mSystemMemoryLimit)
    return;
  // Raising the limit with each cut, from 2500 to 2550 MiB for example, means the next cut needs
  // further growth. With a fixed limit, a process that does not shrink would lose range at every
  // check.
  mSystemMemoryLimit += kSystemMemoryStep;
  ApplyRange(ReducedRange(gGraphics->mViewingRange, gGraphics->mServerViewRange));
  const std::string text =
    "Viewing range reduced to " + RangeText(gGraphics->mViewingRange) + " due to lack of system memory";
  if (gConsole)
    gConsole->AddItem(text);
  LOG_INFO(text);
  LOG_INFO("Memory pool info dump: \n" + MemoryPool::General().InfoDump());
  LOG_INFO("Thread safe Memory pool info dump: \n" + MemoryPool::VertexData().InfoDump());
}

void VoxelRender::ApplyRange(float range)
{
  gGraphics->mViewingRange = range;
  // The square is kept beside the range and must change with it, or distance tests against it
  // would use the old range.
  gGraphics->mViewingRangeSquared = range * range;
  gGraphics->SendViewRange();
}

int32_t VoxelRender::GetTerrainTextureIndex(const std::string& name)
{
  // The position in this list is the slice in both texture arrays. Names are only ever appended,
  // so an index once given out stays valid.
  auto found = std::find(mTerrainTextures.begin(), mTerrainTextures.end(), name);
  if (found != mTerrainTextures.end())
    return int32_t(found - mTerrainTextures.begin());
  mTerrainTextures.push_back(name);
  return int32_t(mTerrainTextures.size() - 1);
}

// Quality 0 gives 1024, 1 gives 512 and 3 gives 128. The clamp keeps the shift valid: -1 counts as
// 0 and 7 as 3.
uint32_t VoxelRender::TerrainTextureSize(int quality) { return 1024u >> std::clamp(quality, 0, 3); }

bool VoxelRender::NormalMapName(const std::string& name, std::string& normalName)
{
  const size_t last = name.find_last_of(".ds");
  // Guards the subtraction below, which would wrap round on an unsigned position smaller than 3.
  if (last == std::string::npos || last < 3)
    return false;
  normalName = name;
  // In "Rock.dds" the last match is the final "s" at 7, so the text goes in at 4 and gives
  // "Rock_Normal.dds".
  normalName.insert(last - 3, "_Normal");
  return true;
}

int VoxelRender::LoadTerrainTextures()
{
  const uint32_t size = TerrainTextureSize(mSettings.GetInt("Terrain Texture Quality"));
  const uint32_t count = uint32_t(mTerrainTextures.size());
  if (int result = mTerrainArray.Create(size, size, count, true, false, false); result < 0)
    return result;
  if (int result = mNormalArray.Create(size, size, count, false, true, false); result < 0)
    return result;
  // A software renderer decodes a compressed block at every tap: most of its terrain pass. There
  // the materials are expanded, eight times the memory for the same texels, on the workers while
  // the frames draw with the compressed ones.
  const bool expand = count > 0 && gThreadPool != nullptr &&
                      SoftwareRendererProfile::IsSoftwareRenderer(gDevice->Adapter().mName);
  // Begun before the loop, because each slice is queued to it as soon as it has been read.
  if (expand)
    mExpansion.Begin(mTerrainArray, true);
  for (uint32_t slice = 0; slice < count; ++slice)
  {
    const std::string& name = mTerrainTextures[slice];
    std::string normalName;
    if (!NormalMapName(name, normalName))
    {
      LOG_ERROR("Terrain texture \"" + name + "\" has no extension to place its normal map's name by");
      return -1;
    }
    DDSImage image;
    TextureArray::Fit fit;
    // The fit found here is kept for the expansion, which is given the same image and slice.
    if (TextureArray::ReadFile(name, image) < 0 || !mTerrainArray.FitImage(slice, image, name, fit))
      return -1;
    // Must come before the image is moved into the expansion job below, which leaves nothing to
    // load from.
    if (int result = mTerrainArray.LoadImage(slice, image, name); result < 0)
      return result;
    if (expand)
      mExpansion.Queue(*gThreadPool, slice, std::move(image), fit, name);
    if (int result = mNormalArray.LoadFile(slice, normalName); result < 0)
      return result;
  }
  if (expand)
  {
    mExpansionStart = std::chrono::steady_clock::now();
    // BC1 takes 4 bits a texel and RGBA 32, hence the factor of eight; the shift then turns bytes
    // into MiB.
    LOG_INFO("Software renderer: the terrain's " + std::to_string(count) + " textures are being expanded (" +
             std::to_string(mTerrainArray.GetMemoryUsage() * 8 >> 20) + " MiB)");
  }
  mNoise = gTextureManager ? gTextureManager->GetTexture("Textures\\NoiseMap.dds", false) : nullptr;
  return 0;
}

void VoxelRender::ExpandTerrainTextures()
{
  if (!mExpansion.Advance())
    return;
  // Views are fetched anew at each bind, so the next draw uses the new array. A pointer kept from
  // TerrainMaterials would still mean the old one.
  mTerrainArray = mExpansion.Take();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - mExpansionStart;
  LOG_INFO("Software renderer: the terrain's textures are expanded (" +
           std::to_string(mTerrainArray.GetMemoryUsage() >> 20) + " MiB, " + std::to_string(int(took.count() * 1000.0)) +
           " ms after the game loaded them)");
}

void VoxelRender::Release()
{
  // The expansion is cancelled before the arrays are dropped, so it cannot go on to supply a
  // replacement.
  mExpansion.Cancel();
  mTerrainArray = TextureArray();
  mNormalArray = TextureArray();
  mNoise = nullptr;
  mDepthCopy.Release();
  mUnderwater.reset();
}

void VoxelRender::BindTerrainTextures() const
{
  gDevice->SetTexture(ePixelStage, 0, mTerrainArray.GetView());
  gDevice->SetTexture(ePixelStage, 1, mNormalArray.GetView());
  gDevice->SetTexture(ePixelStage, 3, mNoise ? mNoise->GetView() : nullptr);
}

int VoxelRender::Render()
{
  Graphics& graphics = *gGraphics;
  VoxelShader* shader = graphics.GetVoxelShader();
  if (!shader || !gVoxelOctree)
    return 0;
  const Fpt3 camera = graphics.mCamera.mPos;
  if (int result = graphics.SetMatrices(graphics.mWorld, graphics.mView, graphics.mProjection, camera); result < 0)
    return result;
  BindTerrainTextures();
  // Tells the shader whether there is a terrain array at all, so the pass can run before the
  // textures are loaded.
  if (int result = shader->BindConstants(mTerrainArray.GetView() != nullptr); result < 0)
    return result;
  const float limit = graphics.DrawLimitSquared();
  Frustum frustum;
  shader->BindDepthOnly();
  // The pre-pass only spares the lit pass the fragments it hides, and the lit pass draws every
  // triangle again at the same depth: it takes the regions within its own range alone.
  frustum.Construct(kDepthPrepassRange, graphics.mProjection, graphics.mView);
  gVoxelOctree->Render(frustum, eChunkLayer0, camera, limit, ChunkLights::eNotUploaded, FrustumPlanes::eAll);
  // The same frustum object is rebuilt for the longer range; the pre-pass above must be finished
  // with it by then.
  frustum.Construct(graphics.mServerViewRange, graphics.mProjection, graphics.mView);
  // The chunks that no light reaches first, with the globals of no lights and the shaders without
  // the lights' loop, then those that lights reach.
  if (gLightManager)
    gLightManager->UploadLights(LightList(), camera);
  shader->Bind(false);
  gVoxelOctree->Render(frustum, eChunkLayer0, camera, limit, ChunkLights::eUnreached);
  shader->BindBlended(false);
  gVoxelOctree->Render(frustum, eChunkLayer1, camera, limit, ChunkLights::eUnreached);
  shader->Bind(true);
  gVoxelOctree->Render(frustum, eChunkLayer0, camera, limit, ChunkLights::eReached);
  shader->BindBlended(true);
  gVoxelOctree->Render(frustum, eChunkLayer1, camera, limit, ChunkLights::eReached);
  return 0;
}

int VoxelRender::RenderWater()
{
  Graphics& graphics = *gGraphics;
  WaterShader* water = gSkyScene ? gSkyScene->GetWaterShader() : nullptr;
  if (!water || !gVoxelOctree)
    return 0;
  // Placed before the draws, so the quad matches this frame's camera.
  MoveUnderwaterQuad();
  const Fpt3 camera = graphics.mCamera.mPos;
  const float limit = graphics.DrawLimitSquared();
  Frustum frustum;
  frustum.Construct(graphics.mServerViewRange, graphics.mProjection, graphics.mView);
  const bool underwater = mUnderwater && gLocalPlayer && gLocalPlayer->IsCameraUnderWater();
  // Only the water's pixels read the copy of the scene depth, so a frame without water in view
  // makes none. What is in view is what the projection keeps, out to its own far plane: a chunk
  // the frustum above takes may hold water beyond the server's view range. A multisampled depth
  // buffer can be read only from feature level 10.1.
  Frustum view;
  view.ConstructFromMatrix(graphics.mProjection, graphics.mView);
  // The order of the tests matters: the copy is the last operand, so it is made only when water is
  // in view or the camera is under it, and the depth buffer can be read.
  const bool copied = (underwater || gVoxelOctree->HasLayerInView(view, eChunkWater, camera, limit)) &&
                      (graphics.mMsaaCount <= 1 || graphics.mFeatureLevel >= eFeatureLevel10_1) &&
                      mDepthCopy.Copy(*graphics.GetSceneDepth());
  graphics.SetBackBufferRenderTarget();
  graphics.SetDepthState(kDepthTestAndWrite);
  if (copied)
    gDevice->SetTexture(ePixelStage, kDepthCopySlot, mDepthCopy.GetView());
  gDevice->SetTexture(ePixelStage, 0, mTerrainArray.GetView());
  Texture* waves = gTextureManager ? gTextureManager->GetTexture("Textures\\waves2.dds", false) : nullptr;
  gDevice->SetTexture(ePixelStage, kWavesSlot, waves ? waves->GetView() : nullptr);
  // The sky the surface reflects.
  Texture* sky = graphics.mEnvironmentCube;
  gDevice->SetTexture(ePixelStage, kEnvironmentSlot, sky ? sky->GetView() : nullptr);
  water->Set(graphics.mWorld, graphics.mView, graphics.mProjection, WaterShader::eWater);
  // Without culling the surface is drawn from both sides, so it also shows from below.
  graphics.SetRasterState(kRasterCullNone);
  graphics.SetBlendState(kBlendPremultiplied);
  gVoxelOctree->Render(frustum, eChunkWater, camera, limit, ChunkLights::eUploaded);
  if (gLightManager)
  {
    // An empty list replaces the lights left over from the water chunks, so they do not affect the
    // quad drawn next.
    const LightList none;
    gLightManager->UploadLights(none, camera);
  }
  // Under the surface the water's colour lies over the whole view.
  if (underwater)
    mUnderwater->DrawQuad(mUnderwaterQuad);
  // Set back only after the quad, which needs the premultiplied blending too.
  graphics.SetBlendState(kBlendOpaque);
  // Unbound so that the copy is no longer a shader input when the next frame writes to it.
  if (copied)
    gDevice->SetTexture(ePixelStage, kDepthCopySlot, nullptr);
  return 0;
}

void VoxelRender::MoveUnderwaterQuad()
{
  if (!mUnderwater || !gLocalPlayer)
    return;
  const Matrix& camera = gGraphics->mCamera;
  // The quad's axes come from the local player's view, while its place comes from the graphics'
  // camera.
  const Matrix& view = gLocalPlayer->CameraMatrix();
  Fpt3 across = view.mRight;
  Fpt3 up = view.mUp;
  mUnderwater->SetQuad(mUnderwaterQuad, camera.mPos + camera.mForward * kUnderwaterQuadDistance, across, up,
                       kUnderwaterQuadScale, kUnderwaterQuadScale, 0.0f, 0.0f, 1.0f, 1.0f);
}

int VoxelRender::RenderShadow()
{
  Graphics& graphics = *gGraphics;
  ShadowShader* shadows = graphics.GetShadowShader();
  if (!shadows || !gVoxelOctree || !gLightManager)
    return 0;
  // Replaces the scene's matrices with the light's; Render sets its own again before it draws.
  if (int result = graphics.SetMatrices(graphics.mWorld, gLightManager->mLightView, gLightManager->mLightProjection,
                                        Fpt3());
      result < 0)
    return result;
  // The frustum is used as it stands, so the caller must have set it for this cascade.
  const Frustum& frustum = *graphics.GetFrustum();
  // Distance is measured from the viewer and not from the light, so the draw limit applies to
  // shadow casters as it does to the visible scene.
  const Fpt3 camera = graphics.mCamera.mPos;
  shadows->BindDepthOnly();
  gVoxelOctree->Render(frustum, eChunkLayer0, camera, graphics.DrawLimitSquared(), ChunkLights::eNotUploaded);
  gVoxelOctree->Render(frustum, eChunkLayer1, camera, graphics.DrawLimitSquared(), ChunkLights::eNotUploaded);
  return 0;
}
