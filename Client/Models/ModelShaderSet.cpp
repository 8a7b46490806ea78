/*
 * Packs the properties of a draw into a position in a table of shader permutations, and unpacks a
 * position into the defines that build it. The packing and unpacking functions use the same
 * strides, so they must change together. Initialize fills both shader tables before it makes the
 * instanced layouts, which are read from finished vertex shaders. The three Set functions prepare
 * matrices, lights and the vertex side of a draw; the pixel shader is fetched by position and
 * bound by the mesh.
 */
#include "Client/Models/ModelShaderSet.h"

#include "Client/Lights/LightList.h"
#include "Client/Lights/LightManager.h"
#include "Client/Render/CompiledShader.h"
#include "Client/Render/ConstantBuffer.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/MatrixBlock.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SamplerStates.h"
#include "Client/Render/ShaderManager.h"
#include "Platform/Gfx/GfxDevice.h"

#include <algorithm>
#include <string>

namespace
{
// Indexed by the shader kind taken from a pixel position, so the order here fixes what each block
// of 48 positions means.
constexpr const char* kKindDefines[] = {"SHADER_MODEL", "SHADER_LEAF", "SHADER_SPRITE",
                                        "SHADER_GLASS", "SHADER_FUR",  "SHADER_FURTWOSIDED"};

void AddLightDefines(std::vector<ShaderDefine>& defines, bool instanced, const ModelShaderOptions& options)
{
  // Instanced draws read the whole light table, so they map the environment only at the best
  // settings.
  int best = instanced ? 1 : 3;
  if (instanced)
    defines.insert(defines.end(), {{"INSTANCED", "0"}, {"MAX_LIGHTS", "1024"}, {"MAX_OBJECT_LIGHTS", "8"}});
  else
    defines.push_back({"MAX_LIGHTS", "16"});
  // Lower settings are better quality. With best at 3, settings 0 to 2 get the define; an
  // instanced draw, with best at 1, gets it only at setting 0.
  if (options.mEnvironmentMapping < best)
    defines.push_back({"ENVMAPPING", "0"});
  if (options.mLightingQuality < best)
    defines.push_back({"IRRADIANCEMAPPING", "0"});
}

void AddBaseDefines(std::vector<ShaderDefine>& defines)
{
  defines.insert(defines.end(), {{"VERTEX_UV", "0"}, {"VERTEX_NORMAL", "0"}, {"LIGHTING", "0"}});
}

} // namespace

int ModelShaderSet::TangentLevel(bool hasTangents, bool hasNormalMap)
{
  // A normal map without tangents counts as level 0, so the vertex shader is then built as if
  // there were no map.
  return hasTangents ? (hasNormalMap ? 2 : 1) : 0;
}

int ModelShaderSet::VertexPosition(int variant, int tangentLevel, bool multisampleUV)
{
  // Skinned, level 2, with multisample coordinates gives 6 + 4 + 1 = 11. VertexDefines reads it
  // back as 11 / 6 = 1, 11 % 6 / 2 = 2 and an odd position. The largest result is 17, the last of
  // the 18 entries.
  return 6 * variant + 2 * tangentLevel + (multisampleUV ? 1 : 0);
}

int ModelShaderSet::PixelPosition(bool instanced, int shaderKind, bool shadowReceiver, int normalMapVariant,
                                  bool roughness, bool metalness, int pass)
{
  // Each factor is the number of combinations of the terms after it. Instanced, kind 2, shadow,
  // normal map 1, roughness, no metalness, pass 1 gives 288 + 96 + 24 + 8 + 4 + 0 + 1 = 421. The
  // largest valid input gives 575. A normal-map variant above 2 or a pass above 1 would spill into
  // the next term and select another permutation.
  return 288 * (instanced ? 1 : 0) + 48 * shaderKind + 24 * (shadowReceiver ? 1 : 0) + 8 * normalMapVariant +
         4 * (roughness ? 1 : 0) + 2 * (metalness ? 1 : 0) + pass;
}

std::vector<ShaderDefine> ModelShaderSet::VertexDefines(std::vector<ShaderDefine> base, int position,
                                                        const ModelShaderOptions& options)
{
  int variant = position / 6;
  int tangentLevel = position % 6 / 2;
  AddBaseDefines(base);
  AddLightDefines(base, variant == eInstanced, options);
  if (variant == eSkinned)
    base.push_back({"SKINNED", "0"});
  // Level 2 passes this test as well, so it carries both the tangent input and the normal map
  // define.
  if (tangentLevel >= 1)
    base.push_back({"VERTEX_NORMALMAP", "0"});
  if (tangentLevel == 2)
    base.push_back({"NORMALMAP", "0"});
  if (position % 2 == 1)
    base.push_back({"MULTISAMPLEUV", "0"});
  return base;
}

std::vector<ShaderDefine> ModelShaderSet::PixelDefines(std::vector<ShaderDefine> base, int position,
                                                       const ModelShaderOptions& options)
{
  // Undoes PixelPosition term by term. For 421: 421 % 288 / 48 = 2, 421 % 48 = 37 means shadow,
  // 421 % 24 / 8 = 1, 421 % 8 = 5 means roughness, 421 % 4 = 1 means no metalness, and the odd
  // position is pass 1.
  bool instanced = position >= 288;
  int kind = position % 288 / 48;
  bool shadow = position % 48 >= 24;
  int normalMap = position % 24 / 8;
  bool roughness = position % 8 >= 4;
  bool metalness = position % 4 >= 2;
  int pass = position % 2;
  AddBaseDefines(base);
  AddLightDefines(base, instanced, options);
  base.push_back({kKindDefines[kind], "0"});
  // Kinds 1, 2, 4 and 5 are leaf, sprite and the two furs. This option has no term in the
  // position, so a changed setting takes effect only through another Initialize.
  if (options.mMultisampleUV && (kind == 1 || kind == 2 || kind == 4 || kind == 5))
    base.push_back({"MULTISAMPLEUV", "0"});
  if (shadow)
    base.insert(base.end(), {{"SHADOW", "0"}, {"SHADOW_FILTER", std::to_string(options.mShadowFilterSize)}});
  if (normalMap >= 1)
    base.push_back({"NORMALMAP", "0"});
  // Variant 2 gets this on top of NORMALMAP, not in place of it.
  if (normalMap == 2)
    base.push_back({"COMPRESSEDNORMALMAP", "0"});
  if (roughness)
    base.push_back({"ROUGHNESSTEXTURE", "0"});
  if (metalness)
    base.push_back({"METALNESSTEXTURE", "0"});
  if (pass == 1)
    base.push_back({options.mOrderIndependentTransparency ? "ORDERINDEPENDANTTRANSPARENCY" : "ALPHABLENDING", "0"});
  return base;
}

ModelShaderSet::~ModelShaderSet()
{
  Release();
}

int ModelShaderSet::Initialize(const ModelShaderOptions& options)
{
  // Kept beyond this call because MultisampleUV answers from it at draw time.
  mOptions = options;
  std::vector<ShaderDefine> base;
  AddFeatureLevelDefine(base);
  ShaderManager& shaders = *gGraphics->GetShaderManager();
  for (int position = 0; position < kVertexShaders; ++position)
  {
    int variant = position / 6;
    // Multisample coordinates do not get a layout of their own, so only even positions ask for
    // one. Position 10 is skinned at level 2 and fills slot 3 + 2 = 5. Instanced positions are
    // left out because their layout needs per-instance elements, which CreateInstancedLayout adds.
    bool withLayout = variant != eInstanced && position % 2 == 0;
    InputLayoutEntry** layout = withLayout ? &mLayouts[3 * variant + position % 6 / 2] : nullptr;
    CompiledShader* shader = shaders.GetShader("Shaders\\Main.vs", "MainVertexShader", "vs",
                                               VertexDefines(base, position, options), layout, false);
    // The compiled shader is tested as well as the record, since CreateInstancedLayout reads its
    // inputs below. Pixel shaders are tested for the record only, because they compile later.
    if (shader == nullptr || !shader->mShader)
      return -1;
    mVertexShaders[position] = shader;
  }
  for (int position = 0; position < kPixelShaders; ++position)
  {
    mPixelShaders[position] = shaders.GetShader("Shaders\\Main.ps", "MainPixelShader", "ps",
                                                PixelDefines(base, position, options), nullptr, false);
    if (mPixelShaders[position] == nullptr)
      return -1;
  }
  mBones.assign(kMaxBones, Matrix());
  // Failure here does not fail Initialize; UploadBones returns early when there is no buffer.
  if (CreateConstantBuffer(sizeof(Matrix) * kMaxBones, mBoneBuffer) >= 0)
    UploadConstantBuffer(mBoneBuffer.get(), mBones.data(), sizeof(Matrix) * kMaxBones);
  // These read vertex positions 12 and 14, the instanced shaders without and with tangents. Level
  // 2 draws use the second layout too.
  if (int result = CreateInstancedLayout(0, VertexPosition(eInstanced, 0, false)); result < 0)
    return result;
  return CreateInstancedLayout(1, VertexPosition(eInstanced, 1, false));
}

// The model stream's elements as the shader reads them, then the four rows of the instance's
// matrix from slot 1, one record per instance.
int ModelShaderSet::CreateInstancedLayout(int index, int vertexPosition)
{
  std::vector<GfxShaderInput> inputs;
  if (int result = gDevice->ShaderInputs(*mVertexShaders[vertexPosition]->mShader, inputs, eInputLocationsDense); result < 0)
    return result;
  std::vector<GfxInputElement> elements = InputLayoutCache::ElementsFor(inputs, false);
  for (GfxInputElement& element : elements)
    if (element.mSemantic == "TEXCOORD" && element.mSemanticIndex >= 1)
    {
      element.mSlot = 1;
      // TEXCOORD1 to TEXCOORD4 become offsets 0, 16, 32 and 48 within a 64-byte matrix. TEXCOORD0
      // fails the test above and stays in the model stream.
      element.mOffset = 16 * (element.mSemanticIndex - 1);
      element.mPerInstance = true;
      element.mStepRate = 1;
    }
  return gDevice->CreateInputLayout(elements, mInstancedLayouts[index]);
}

void ModelShaderSet::Release()
{
  for (GfxPtr<GfxInputLayout>& layout : mInstancedLayouts)
    layout.reset();
  // With the buffer gone UploadBones returns before it touches mBones, which is emptied next.
  mBoneBuffer.reset();
  mBones.clear();
}

GfxInputLayout* ModelShaderSet::Layout(int index) const
{
  // Indices 6 and 7 come from the set's own instanced layouts and higher ones give null. Lower
  // ones come from entries that may not have been filled.
  if (index >= 6)
    return index < 8 ? mInstancedLayouts[index - 6].get() : nullptr;
  return mLayouts[index] != nullptr ? mLayouts[index]->mLayout.get() : nullptr;
}

void ModelShaderSet::Bind(int layout, int vertexPosition, bool shadowSampler)
{
  gDevice->SetInputLayout(Layout(layout));
  if (CompiledShader* shader = mVertexShaders[vertexPosition])
    shader->BindShader();
  gSamplerStates->Bind(0, SamplerStates::kLinearWrap);
  if (shadowSampler)
    gSamplerStates->Bind(1, SamplerStates::kShadowComparison);
}

int ModelShaderSet::Set(const Matrix& world, const Matrix& view, const Matrix& projection, bool hasTangents,
                        bool hasNormalMap, bool multisampleUV)
{
  if (int result = gGraphics->SetMatrices(world, view, projection, gGraphics->mCamera.mPos); result < 0)
    return result;
  if (gLightManager != nullptr)
    gLightManager->SetLightsAt(world.mPos);
  // The layout index depends on tangents alone, so levels 1 and 2 share layout 1 while their
  // vertex shaders differ.
  Bind(hasTangents ? 1 : 0, VertexPosition(ePlain, TangentLevel(hasTangents, hasNormalMap), multisampleUV), true);
  return 0;
}

int ModelShaderSet::SetSkinned(const Matrix& world, const Matrix& view, const Matrix& projection,
                               std::span<const Matrix> bones, bool hasTangents, bool hasNormalMap, bool multisampleUV,
                               const LightGlobals* explicitLight)
{
  UploadBones(bones);
  if (int result = gGraphics->SetMatrices(world, view, projection, gGraphics->mCamera.mPos); result < 0)
    return result;
  if (gLightManager != nullptr)
  {
    // The empty light list keeps nearby lights out, leaving the explicit globals as the only
    // light.
    if (explicitLight != nullptr)
      gLightManager->UploadLights(LightList(), world.mPos, explicitLight);
    else
      gLightManager->SetLightsAt(world.mPos);
  }
  Bind(3 + (hasTangents ? 1 : 0), VertexPosition(eSkinned, TangentLevel(hasTangents, hasNormalMap), multisampleUV),
       false);
  return 0;
}

int ModelShaderSet::SetInstanced(bool hasTangents, bool hasNormalMap, bool multisampleUV)
{
  if (int result = gGraphics->SetMatrices(Matrix(), gGraphics->mView, gGraphics->mProjection,
                                          gGraphics->mCamera.mPos);
      result < 0)
    return result;
  Bind(6 + (hasTangents ? 1 : 0), VertexPosition(eInstanced, TangentLevel(hasTangents, hasNormalMap), multisampleUV),
       true);
  // Instances can stand anywhere, so no lights are picked around a single position as the other
  // two draws do.
  if (gLightManager != nullptr)
    gLightManager->UploadGlobals(0);
  return 0;
}

void ModelShaderSet::UploadBones(std::span<const Matrix> bones)
{
  if (!mBoneBuffer)
    return;
  // Bones past the limit of 1024 are dropped, which keeps the loop inside mBones and the upload
  // inside the buffer.
  size_t count = std::min<size_t>(bones.size(), kMaxBones);
  for (size_t bone = 0; bone < count; ++bone)
    mBones[bone] = Transposed(bones[bone]);
  // Only the matrices just written are sent. An empty span uploads nothing, yet the block is still
  // bound.
  if (count > 0)
    UploadConstantBuffer(mBoneBuffer.get(), mBones.data(), sizeof(Matrix) * count);
  gDevice->SetConstantBuffer(eVertexStage, kBoneSlot, mBoneBuffer.get());
}
