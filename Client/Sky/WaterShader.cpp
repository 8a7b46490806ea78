/*
 * Builds two variants of the main shaders, one for water surfaces and one for the horizon plane,
 * and binds everything a draw with them needs. Initialize must succeed before the other steps,
 * since it creates the layout and the two constant blocks that Set uses. Set is the call before a
 * draw: it refreshes and binds both blocks, picks the lights and binds samplers, layout and
 * shaders. The variants share the layout, the blocks and one running water time.
 */
#include "Client/Sky/WaterShader.h"

#include "Client/Lights/LightManager.h"
#include "Client/Render/CompiledShader.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/MatrixBlock.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SamplerStates.h"
#include "Client/Render/ShaderManager.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Content/MaterialTextureList.h"
#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
constexpr uint32_t kWaveSamplerSlots[] = {2, 3};

// Held outside the class, so the waves carry on when a new game start makes a new WaterShader. It
// counts calls, not seconds: two Sets in a frame advance it by 0.02.
float gWaterTime = 0.0f;
} // namespace

std::vector<ShaderDefine> WaterShader::Defines(int msaaCount)
{
  std::vector<ShaderDefine> defines;
  AddFeatureLevelDefine(defines);
  defines.insert(defines.end(), {{"WATER", "0"},
                                 {"VERTEX_NORMAL", "0"},
                                 {"LIGHTING", "0"},
                                 {"MAX_LIGHTS", "16"},
                                 {"ENVMAPPING", "0"},
                                 {"MULTISAMPLE", std::to_string(msaaCount)}});
  return defines;
}

WaterShader::Parameters WaterShader::MakeParameters(int32_t waterSlice, const Matrix& projection, Fpt3 sunColour)
{
  Parameters parameters;
  parameters.mWaterSlice = waterSlice;
  // The field names count rows and columns from 1, while Get counts from 0.
  parameters.mProjection33 = projection.Get(2, 2);
  parameters.mProjection43 = projection.Get(3, 2);
  // Twilight's full sun colour (0.9, 0.5, 0.1) gives 3 x 0.9 + 1 = 3.7; a black sun still gives 1.
  const float brightest = std::max({std::fabs(sunColour.mX), std::fabs(sunColour.mY), std::fabs(sunColour.mZ)});
  parameters.mSunStrength = 3.0f * brightest + 1.0f;
  return parameters;
}

int32_t WaterShader::WaterSlice()
{
  if (const MaterialTextures* water = FindMaterialTextures("Water"))
    return water->mTopIndex;
  if (!mNoWaterLogged)
  {
    mNoWaterLogged = true;
    LOG_WARNING("No material named Water: the water uses the first terrain texture");
  }
  return 0;
}

int WaterShader::Initialize(int msaaCount)
{
  ShaderManager& shaders = *gGraphics->GetShaderManager();
  std::vector<ShaderDefine> defines = Defines(msaaCount);
  // The order matters: both passes share one define list, so the plain water must be built before
  // WATERHORIZON is added. The layout is requested with the water variant and serves both.
  for (Variant variant : {eWater, eHorizon})
  {
    if (variant == eHorizon)
      defines.push_back({"WATERHORIZON", "0"});
    InputLayoutEntry** layout = variant == eWater ? &mLayout : nullptr;
    mVertexShaders[variant] = shaders.GetShader("Shaders\\Main.vs", "MainVertexShader", "vs", defines, layout, false);
    mPixelShaders[variant] = shaders.GetShader("Shaders\\Main.ps", "MainPixelShader", "ps", defines, nullptr, false);
    if (!mVertexShaders[variant] || !mPixelShaders[variant])
      return -1;
  }
  // Set reads through this pointer without a check, so a missing layout has to fail here.
  if (!mLayout)
    return -1;
  if (int result = mParameters.Create(); result < 0)
    return result;
  return mMatrices.Create();
}

void WaterShader::UpdateConstants()
{
  // Without a light manager the sun counts as white, which gives a strength of 4.
  const Fpt3 sun = gLightManager ? gLightManager->mSunColour : Fpt3(1.0f, 1.0f, 1.0f);
  // The whole block is replaced, so fields MakeParameters leaves alone return to their defaults.
  // The depth terms come from the scene's projection, even when Set draws with the horizon's.
  mParameters[0] = MakeParameters(WaterSlice(), gGraphics->mProjection, sun);
  mParameters.Upload();
}

int WaterShader::Set(const Matrix& world, const Matrix& view, const Matrix& projection, Variant variant)
{
  Graphics& graphics = *gGraphics;
  // A failure here returns before the water time advances or any binding below changes.
  if (int result = graphics.SetMatrices(world, view, projection, graphics.mCamera.mPos); result < 0)
    return result;
  // The slot is emptied on both stages before the upload; afterwards the pixel stage alone gets
  // the block back.
  gDevice->SetConstantBuffer(ePixelStage, kParametersSlot, nullptr);
  gDevice->SetConstantBuffer(eVertexStage, kParametersSlot, nullptr);
  UpdateConstants();
  if (gLightManager)
    gLightManager->SetLightsAt(world.mPos);
  gDevice->SetConstantBuffer(ePixelStage, kParametersSlot, mParameters.GetBuffer());
  gWaterTime += kTimeStep;
  Matrices& block = mMatrices[0];
  block.mWorld = Transposed(world);
  block.mCamera = Transposed(graphics.mCamera);
  // The product is formed in row-vector order, world first, and transposed once at the end.
  block.mWorldViewProjection = Transposed(world * view * projection);
  block.mTime[0] = gWaterTime;
  mMatrices.Upload();
  gDevice->SetConstantBuffer(eVertexStage, kMatricesSlot, mMatrices.GetBuffer());
  gDevice->SetConstantBuffer(ePixelStage, kMatricesSlot, mMatrices.GetBuffer());
  for (uint32_t slot : kWaveSamplerSlots)
    gSamplerStates->Bind(slot, SamplerStates::kLinearWrap);
  gDevice->SetInputLayout(mLayout->mLayout.get());
  mVertexShaders[variant]->BindShader();
  mPixelShaders[variant]->BindShader();
  gSamplerStates->Bind(0, SamplerStates::kLinearWrap);
  return 0;
}

float WaterShader::Time()
{
  return gWaterTime;
}
