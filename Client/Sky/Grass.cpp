/*
 * Grows grass on the render chunks around the player and draws it swaying in the wind. Update
 * decides whether grass is on, advances the clock, uploads the wind and builds tufts for chunk
 * meshes whose grass is out of date. Render then draws what is in view, relying on the enabled
 * flag and wind buffer from Update, so Update comes first in a frame. Both collect chunks through
 * the same box around the player, while the finer culling of runs measures from the camera.
 */
#include "Client/Sky/Grass.h"

#include "Client/Lights/LightManager.h"
#include "Client/Render/CompiledShader.h"
#include "Client/Render/Frustum.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/GraphicsStateTables.h"
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/MergedChunkMesh.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SamplerStates.h"
#include "Client/Render/ShaderManager.h"
#include "Client/Render/Texture.h"
#include "Client/Render/TextureManager.h"
#include "Client/World/VoxelOctree.h"
#include "Platform/Gfx/GfxDescs.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/NoiseTable.h"
#include "Shared/Foundation/SettingsFile.h"

#include <algorithm>
#include <cmath>
#include <sstream>

Grass* gGrass = nullptr;

namespace
{
constexpr uint32_t kTextureSlot = 0;
constexpr uint32_t kTextureSamplerSlot = 0;
constexpr uint32_t kShadowSamplerSlot = 1;
constexpr uint32_t kGrassStride = sizeof(GrassVertex);
// Settings at or above this keep their maps, and the shaders then leave out the defines.
constexpr int kFullQuality = 3;

// Kept outside the class, so the clock carries on through Release and a new Initialize.
float gGrassTime = 0.0f;

int32_t HalvedToCell(int32_t position)
{
  // The shift rounds down where division would round towards zero: -3 gives -2, not -1. Cells
  // therefore stay the same size on both sides of zero.
  return position >> 1;
}

// Whether any of the render chunk's cube (one cell is 2 units) lies in the view.
bool InView(const Frustum& frustum, const VoxelOcttreeBranch& chunk)
{
  // Half the cube's edge in units: 16 at level 1, 64 at level 3. The level must be at least 1,
  // since a negative shift is undefined.
  const float half = float(int32_t(16) << (chunk.mLevel - 1));
  return frustum.CheckCube(float(chunk.mCentre.mX) * 2.0f, float(chunk.mCentre.mY) * 2.0f,
                           float(chunk.mCentre.mZ) * 2.0f, half);
}

int32_t MaterialId(const std::string& name)
{
  const MaterialData* material = gMaterials ? gMaterials->FindMaterial(name) : nullptr;
  return material ? material->mIndex : -1;
}
} // namespace

Grass::Grass(const SettingsFile& settings)
    : mSettings(settings)
{
}

Grass::~Grass()
{
  Release();
}

bool Grass::IsEnabledFor(float range, int featureLevel)
{
  // The range limit is inclusive but the feature level is not: a device at exactly 10.0 gets no
  // grass.
  return range >= kLeastRange && featureLevel > eFeatureLevel10_0;
}

float Grass::WindStrength(float noise)
{
  // Subtracting the threshold lets the wind rise from 0 instead of jumping when the noise passes
  // it.
  return noise > kCalmNoise ? noise - kCalmNoise : 0.0f;
}

GrassWindBlock Grass::MakeWindBlock(float time, float noise, Fpt3 cameraUp)
{
  const float s = WindStrength(noise);
  GrassWindBlock block;
  block.mRows[0][1] = s;
  // The two sways run at different rates, so they drift in and out of step. Each stays within 0.4
  // of the strength: at 0.5 it swings between -0.2 and 0.2.
  block.mRows[1][1] = 0.4f * s * std::sin(12.0f * time);
  block.mRows[2][1] = 0.4f * s * std::sin(9.0f * time);
  block.mRows[3][0] = cameraUp.mX;
  block.mRows[3][1] = cameraUp.mY;
  block.mRows[3][2] = cameraUp.mZ;
  return block;
}

int Grass::NoiseIndex(float time)
{
  // Steps through 60 samples a second, so 2.5 seconds is sample 150 before wrapping. A negative
  // time leaves a negative remainder, which the next line moves back into the table.
  const int index = TruncateCoordinate(60.0f * time) % kNoiseLength;
  return index < 0 ? index + kNoiseLength : index;
}

float Grass::Advance(float time, float dt)
{
  time += dt;
  // Restarts at 0 and drops the excess.
  return time > kTimeWrap ? 0.0f : time;
}

std::string Grass::RangeText(float range)
{
  std::ostringstream text;
  // Default stream formatting prints 50.0f as 50 and 62.5f as 62.5; the text becomes a shader
  // define's value.
  text << range;
  return text.str();
}

float Grass::Reach(float range, float viewingRange)
{
  return std::min(range, viewingRange);
}

void Grass::RangeBox(Fpt3 position, float range, Ipt3& low, Ipt3& high)
{
  const Ipt3 p(TruncateCoordinate(position.mX), TruncateCoordinate(position.mY), TruncateCoordinate(position.mZ));
  // Holding the range at 0 or more keeps low from passing high. At position 10 with range 25 the
  // ends are -15 and 35, which become cells -8 and 17.
  const int32_t r = std::clamp(TruncateCoordinate(range), 0, kFarthestReach);
  low = Ipt3(HalvedToCell(p.mX - r), HalvedToCell(p.mY - r), HalvedToCell(p.mZ - r));
  high = Ipt3(HalvedToCell(p.mX + r), HalvedToCell(p.mY + r), HalvedToCell(p.mZ + r));
}

float Grass::Time()
{
  return gGrassTime;
}

void Grass::SetTime(float seconds)
{
  gGrassTime = seconds;
}

int Grass::FeatureLevel() const
{
  return gGraphics ? gGraphics->mFeatureLevel : 0;
}

int Grass::Initialize()
{
  // Clears an earlier setup, so this may be called again.
  Release();
  mMissingMaterialsLogged = false;
  mRange = mSettings.GetFloat("Viewing Range Grass");
  mEnabled = mRange >= kLeastRange;
  // Not an error: the game runs without grass, and returning here leaves the shaders and wind
  // buffer unmade.
  if (!gGraphics || FeatureLevel() <= eFeatureLevel10_0)
  {
    mEnabled = false;
    return 0;
  }
  if (int result = InitShaders(); result < 0)
  {
    LOG_ERROR("Could not initialize the grass shader.");
    return result;
  }
  if (int result = mWind.Create(); result < 0)
  {
    LOG_ERROR("Could not create the grass wind block.");
    return result;
  }
  NoiseTable table;
  table.Build();
  // Sized first, because Fractal writes through the raw pointer.
  mNoise.resize(kNoiseLength);
  table.Fractal(mNoise.data());
  if (gTextureManager)
    mTexture = gTextureManager->GetTexture("Textures\\Grass.dds", true);
  return 0;
}

std::vector<ShaderDefine> Grass::VertexDefines() const
{
  std::vector<ShaderDefine> defines = {
    {"VERTEX_UV", "0"}, {"VERTEX_NORMAL", "0"}, {"LIGHTING", "0"}, {"MAX_LIGHTS", "16"}};
  if (mSettings.GetInt("Environment Mapping") < kFullQuality)
    defines.push_back({"ENVMAPPING", "0"});
  if (mSettings.GetInt("Lighting Quality") < kFullQuality)
    defines.push_back({"IRRADIANCEMAPPING", "0"});
  defines.push_back({"SHADER_GRASS", "0"});
  // The range is compiled into the shaders, so changing it means fetching them again, as SetRange
  // does.
  defines.push_back({"SHADER_GRASS_VIEW_RANGE", RangeText(mRange)});
  return defines;
}

int Grass::InitShaders()
{
  ShaderManager& shaders = *gGraphics->GetShaderManager();
  std::vector<ShaderDefine> defines = VertexDefines();
  mVertexShader = shaders.GetShader("Shaders\\Main.vs", "MainVertexShader", "vs", defines, &mLayout, false);
  // Added after the vertex shader was requested, so these last two defines reach only the pixel
  // shader.
  defines.push_back({"SHADOW", "0"});
  defines.push_back({"ORDERINDEPENDANTTRANSPARENCY", "0"});
  mPixelShader = shaders.GetShader("Shaders\\Main.ps", "MainPixelShader", "ps", defines, nullptr, false);
  return mVertexShader && mLayout && mPixelShader ? 0 : -1;
}

void Grass::SetRange(float range)
{
  if (range == mRange)
    return;
  mRange = range;
  // Before the shaders exist there is nothing to rebuild, and only the number is stored.
  if (mVertexShader == nullptr)
    return;
  if (InitShaders() < 0)
    LOG_ERROR("Could not initialize the grass shader.");
}

void Grass::Update(float dt, Fpt3 player)
{
  // Checked every frame, so a range changed by SetRange takes effect here. Initialize fills the
  // noise right after creating the wind buffer, so the buffer check also guards the lookup into
  // mNoise.
  mEnabled = IsEnabledFor(mRange, FeatureLevel()) && mWind.GetBuffer();
  if (!mEnabled)
    return;
  gGrassTime = Advance(gGrassTime, dt);
  mWind[0] = MakeWindBlock(gGrassTime, mNoise[size_t(NoiseIndex(gGrassTime))], gGraphics->mCamera.mUp);
  mWind.Upload();
  std::vector<VoxelOcttreeBranch*> chunks;
  CollectInRange(player, chunks);
  // A mesh is built once and then skipped until its flag is cleared. There is no limit per frame,
  // so many new chunks arriving together are all built in this call.
  for (VoxelOcttreeBranch* chunk : chunks)
    if (chunk->mMesh && !chunk->mMesh->mGrassCurrent)
    {
      GenerateForMesh(*chunk->mMesh);
      chunk->mMesh->mGrassCurrent = true;
    }
}

void Grass::CollectInRange(Fpt3 player, std::vector<VoxelOcttreeBranch*>& chunks) const
{
  if (!gVoxelOctree)
    return;
  Ipt3 low, high;
  RangeBox(player, Reach(mRange, gGraphics->mViewingRange), low, high);
  gVoxelOctree->CollectBranchesAtLevel(chunks, low, high, VoxelOcttreeBranch::kRenderChunkLevel);
}

GrassTufts::Materials Grass::FindMaterials()
{
  GrassTufts::Materials materials{MaterialId("Grass"), MaterialId("Sparse Grass")};
  // This runs for every mesh that is built, so the flag keeps the warning to one per Initialize.
  if ((materials.mGrass < 0 || materials.mSparseGrass < 0) && !mMissingMaterialsLogged)
  {
    mMissingMaterialsLogged = true;
    LOG_WARNING(std::string("No material named ") + (materials.mGrass < 0 ? "Grass" : "Sparse Grass") +
                (materials.mGrass < 0 && materials.mSparseGrass < 0 ? " or Sparse Grass" : "") +
                ": no grass grows on it");
  }
  return materials;
}

void Grass::GenerateForMesh(MergedChunkMesh& mesh)
{
  std::vector<GrassVertex> vertices;
  std::vector<uint32_t> indices;
  GrassTufts::Generate(mesh.mChunks, FindMaterials(), vertices, indices);
  mesh.mGrass.Create(vertices.data(), vertices.size(), kGrassStride, indices);
  // The runs describe the vertices just uploaded, so buffer and runs must always be renewed
  // together.
  GrassTufts::Runs(vertices, mesh.mGrassRuns);
}

bool Grass::CanShow(const IndexRun& run, Fpt3 camera, const Frustum& frustum) const
{
  // A blade whose corners all lie at the shader's range or beyond has no height: nothing to draw.
  const auto outside = [](float value, float low, float high) { return std::max({low - value, value - high, 0.0f}); };
  // Distance to the box along each axis, 0 when the camera is within its extent: a camera at 5 and
  // a run from 8 to 12 give 3. Comparing squares below avoids a root.
  const float dx = outside(camera.mX, run.mLow.mX, run.mHigh.mX);
  const float dy = outside(camera.mY, run.mLow.mY, run.mHigh.mY);
  const float dz = outside(camera.mZ, run.mLow.mZ, run.mHigh.mZ);
  const float reach = mRange + kRangeMargin;
  if (dx * dx + dy * dy + dz * dz >= reach * reach)
    return false;
  const Fpt3 rise(kMostRise, kMostRise, kMostRise);
  // The box is widened on every side, so a run whose stored bounds lie just outside the view is
  // still drawn.
  return frustum.CheckBox(run.mLow - rise, run.mHigh + rise);
}

void Grass::DrawRuns(const std::vector<IndexRun>& runs, Fpt3 camera, const Frustum& frustum) const
{
  // Runs in view next to each other go in one draw; the order of the tufts stays.
  uint32_t first = 0, count = 0;
  for (const IndexRun& run : runs)
  {
    if (!CanShow(run, camera, frustum))
      continue;
    // Runs of 60 indices at 0 and 30 at 60 become one draw of 90. If the run between two visible
    // ones is culled, the indices no longer meet and the pending draw is issued first.
    if (count > 0 && first + count == run.mFirstIndex)
    {
      count += run.mIndexCount;
      continue;
    }
    if (count > 0)
      gDevice->DrawIndexed(count, first, 0);
    first = run.mFirstIndex;
    count = run.mIndexCount;
  }
  // The last group has no following run to trigger its draw.
  if (count > 0)
    gDevice->DrawIndexed(count, first, 0);
}

void Grass::Render(Fpt3 player)
{
  if (!mEnabled)
    return;
  Graphics& graphics = *gGraphics;
  const Fpt3 camera = graphics.mCamera.mPos;
  if (graphics.SetMatrices(Matrix(), graphics.mView, graphics.mProjection, camera) < 0)
    return;
  // Lights are chosen once, at the camera, for all the grass.
  if (gLightManager)
    gLightManager->SetLightsAt(camera);
  gDevice->SetInputLayout(mLayout->mLayout.get());
  mVertexShader->BindShader();
  gDevice->SetConstantBuffer(eVertexStage, kWindSlot, mWind.GetBuffer());
  gSamplerStates->Bind(kTextureSamplerSlot, SamplerStates::kLinearClamp);
  gSamplerStates->Bind(kShadowSamplerSlot, SamplerStates::kShadowComparison);
  mPixelShader->BindShader();
  gDevice->SetTexture(ePixelStage, kTextureSlot, mTexture ? mTexture->GetView() : nullptr);
  // Blades are seen from both sides; culling is switched back on after the loop.
  graphics.SetRasterState(kRasterCullNone);
  std::vector<VoxelOcttreeBranch*> chunks;
  CollectInRange(player, chunks);
  const Frustum& frustum = *graphics.GetFrustum();
  for (const VoxelOcttreeBranch* chunk : chunks)
  {
    // The mesh test has to come first, as a chunk in range may have none.
    if (!chunk->mMesh || chunk->mMesh->mGrass.mIndexCount == 0 || !InView(frustum, *chunk))
      continue;
    chunk->mMesh->mGrass.Bind(kGrassStride);
    DrawRuns(chunk->mMesh->mGrassRuns, camera, frustum);
  }
  graphics.SetRasterState(kRasterCullBack);
}

void Grass::Release()
{
  mWind.Release();
  mNoise.clear();
  // Only the pointers are dropped; nothing is deleted here. Clearing the vertex shader also makes
  // SetRange store its number without rebuilding.
  mVertexShader = nullptr;
  mPixelShader = nullptr;
  mLayout = nullptr;
  mTexture = nullptr;
  mEnabled = false;
}
