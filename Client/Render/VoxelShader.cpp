/*
 * Builds and binds the terrain shaders. Each of two layers, single-material and blended, has an
 * input layout, a vertex shader and two pixel shaders, with and without the lights' loop, held in
 * arrays indexed by layer. Initialize must succeed before a layer is bound, since the Bind methods
 * use the shader pointers unchecked. BindConstants supplies the parameters and the material table,
 * which starts zeroed and is replaced by BuildMaterialTable.
 */
#include "Client/Render/VoxelShader.h"

#include "Client/Render/CompiledShader.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SamplerStates.h"
#include "Client/Render/ShaderManager.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Platform/Gfx/GfxFormat.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Foundation/ErrorLog.h"

#include <string>

namespace
{
constexpr int kSingleLayer = 0;
constexpr int kBlendedLayer = 1;

GfxInputElement Element(const char* semantic, uint32_t index, int32_t format, uint32_t offset, int32_t location)
{
  GfxInputElement element;
  element.mSemantic = semantic;
  element.mSemanticIndex = index;
  element.mFormat = format;
  element.mOffset = offset;
  element.mLocation = location;
  return element;
}
} // namespace

std::vector<GfxInputElement> VoxelShader::SingleLayerElements()
{
  // The material's 16 bits start the normal's four halves: both read from byte 12.
  return {Element("POSITION", 0, eGfxFormatR32G32B32Float, 0, 0),
          Element("NORMAL", 0, eGfxFormatR16G16B16A16Float, 12, 1),
          Element("TEXCOORD", 0, eGfxFormatR16Uint, 12, 2)};
}

// 12 bytes of position, 8 of normal, then 4 and 4 make the 28-byte vertex. Unlike the single
// layer, no two elements share bytes. The four bytes at 20 arrive as integers, those at 24 as
// fractions, 255 as 1.0.
std::vector<GfxInputElement> VoxelShader::BlendedLayerElements()
{
  return {Element("POSITION", 0, eGfxFormatR32G32B32Float, 0, 0),
          Element("NORMAL", 0, eGfxFormatR16G16B16A16Float, 12, 1),
          Element("TEXCOORD", 0, eGfxFormatR8G8B8A8Uint, 20, 2),
          Element("TEXCOORD", 1, eGfxFormatR8G8B8A8Unorm, 24, 3)};
}

int VoxelShader::Initialize(int lightingQuality, int shadowFilterSize)
{
  // Shared by both layers. MAX_LIGHTS must stay in the list under this name: BuildPair looks for
  // it to make the unlit variant.
  std::vector<ShaderDefine> flags{{"MAX_LIGHTS", "16"}, {"LIGHTING", "0"}, {"SHADOW", "0"},
                                  {"SHADOW_FILTER", std::to_string(shadowFilterSize)}, {"VERTEX_NORMAL", "0"},
                                  {"NORMALMAP", "0"}, {"COMPRESSEDNORMALMAP", "0"}};
  if (lightingQuality < 2)
    flags.push_back({"IRRADIANCEMAPPING", "0"});
  for (int layer : {kSingleLayer, kBlendedLayer})
  {
    std::vector<ShaderDefine> defines{{"VOXELMULTITEXTURE", layer == kBlendedLayer ? "1" : "0"}};
    defines.insert(defines.end(), flags.begin(), flags.end());
    if (int result = BuildPair(layer, defines); result < 0)
      return result;
  }
  if (int result = gDevice->CreateInputLayout(SingleLayerElements(), mLayouts[kSingleLayer]); result < 0)
    return result;
  if (int result = gDevice->CreateInputLayout(BlendedLayerElements(), mLayouts[kBlendedLayer]); result < 0)
    return result;
  if (int result = mParameters.Create(); result < 0)
    return result;
  // A zeroed table for now, so BindConstants has a buffer to bind before BuildMaterialTable has
  // run.
  return CreateMaterialBuffer(MaterialTable{});
}

// Fetches the layer's three shaders; -1 when one is missing. The pointers come from the shader
// manager and are not deleted here.
int VoxelShader::BuildPair(int layer, const std::vector<ShaderDefine>& defines)
{
  ShaderManager& shaders = *gGraphics->GetShaderManager();
  mVertexShaders[layer] = shaders.GetShader("Shaders\\Main.vs", "MainVertexShader", "vs", defines, nullptr, false);
  // The layouts come from the vertices' fixed offsets rather than from the shader's inputs, so a
  // vertex shader that did not compile is caught here.
  if (!mVertexShaders[layer] || !mVertexShaders[layer]->mShader)
    return -1;
  mPixelShaders[layer] = shaders.GetShader("Shaders\\Main.ps", "MainPixelShader", "ps", defines, nullptr, false);
  // The same defines but for MAX_LIGHTS, so the two pixel shaders of a layer differ in nothing
  // else.
  std::vector<ShaderDefine> unlit = defines;
  for (ShaderDefine& define : unlit)
    if (define.mName == "MAX_LIGHTS")
      define.mValue = "0";
  mUnlitPixelShaders[layer] = shaders.GetShader("Shaders\\Main.ps", "MainPixelShader", "ps", unlit, nullptr, false);
  return mPixelShaders[layer] && mUnlitPixelShaders[layer] ? 0 : -1;
}

void VoxelShader::Bind(bool dynamicLights)
{
  gDevice->SetInputLayout(mLayouts[kSingleLayer].get());
  mVertexShaders[kSingleLayer]->BindShader();
  (dynamicLights ? mPixelShaders : mUnlitPixelShaders)[kSingleLayer]->BindShader();
  gSamplerStates->Bind(0, SamplerStates::kLinearWrap);
  // BindBlended sets no sampler at slot 1 and leaves the one it finds there.
  gSamplerStates->Bind(1, SamplerStates::kShadowComparison);
}

void VoxelShader::BindBlended(bool dynamicLights)
{
  gDevice->SetInputLayout(mLayouts[kBlendedLayer].get());
  mVertexShaders[kBlendedLayer]->BindShader();
  (dynamicLights ? mPixelShaders : mUnlitPixelShaders)[kBlendedLayer]->BindShader();
  gSamplerStates->Bind(0, SamplerStates::kLinearWrap);
}

// Uses the vertex shader of the colour pass, so both passes compute the same positions and thus
// the same depths.
void VoxelShader::BindDepthOnly(bool blended)
{
  const int layer = blended ? kBlendedLayer : kSingleLayer;
  gDevice->SetInputLayout(mLayouts[layer].get());
  mVertexShaders[layer]->BindShader();
  gDevice->SetPixelShader(nullptr);
}

// Binds nothing when the parameter upload fails. The material buffer is looked up at each call, so
// a table replaced by CreateMaterialBuffer is bound from the next call on.
int VoxelShader::BindConstants(bool textured)
{
  mParameters[0].mTextured = textured ? 1.0f : 0.0f;
  if (int result = mParameters.Upload(); result < 0)
    return result;
  gDevice->SetConstantBuffer(ePixelStage, kParametersSlot, mParameters.GetBuffer());
  gDevice->SetConstantBuffer(ePixelStage, kMaterialSlot, mMaterials.GetBuffer());
  return 0;
}

// Entry i holds material i. With 300 materials, 0 to 255 are stored and the warning counts 44;
// with none, or no material manager, the table stays all zeros.
int VoxelShader::BuildMaterialTable()
{
  MaterialTable table{};
  const MaterialTextureList* list = gMaterials ? &gMaterials->GetTextureList() : nullptr;
  size_t count = list ? list->Count() : 0;
  if (count > kMaterialCount)
    LOG_WARNING(std::to_string(count - kMaterialCount) + " materials past the first " +
                std::to_string(kMaterialCount) + " have no terrain textures");
  for (size_t i = 0; i < count && i < kMaterialCount; ++i)
  {
    const MaterialTextures& textures = *list->At(uint32_t(i));
    table[i] = {textures.mTopIndex, textures.mSideIndex, textures.mBottomIndex, textures.mNoiseFactor};
  }
  return CreateMaterialBuffer(table);
}

// Drops the old buffer and makes a new one, so it serves both the first zeroed table and a later
// rebuild.
int VoxelShader::CreateMaterialBuffer(const MaterialTable& table)
{
  mMaterialCount = kMaterialCount;
  mMaterials.Release();
  if (int result = mMaterials.Create(kMaterialCount); result < 0)
    return result;
  for (uint32_t i = 0; i < kMaterialCount; ++i)
    mMaterials[i] = table[i];
  return mMaterials.Upload();
}

void VoxelShader::Release()
{
  mLayouts[kSingleLayer].reset();
  mLayouts[kBlendedLayer].reset();
  mMaterials.Release();
  mParameters.Release();
}
