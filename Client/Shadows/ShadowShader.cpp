/*
 * Picks the size of a shadow tile, fetches the shadow shaders and binds them for the map's caster
 * draws. Plain, instanced and skinned vertex shaders come from one source through defines, each
 * drawn with a matching input layout. Initialize has to succeed first, because the bind methods
 * use the shader pointers without a check. What they bind stays on the device for the caller's
 * next draw.
 */
#include "Client/Shadows/ShadowShader.h"

#include "Client/Models/ModelShaderSet.h"
#include "Client/Render/CompiledShader.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/ShaderManager.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>
#include <string>

int32_t ShadowSettings::Resolution(int32_t setting, int featureLevel, uint32_t maxTextureSize, int32_t cascades)
{
  int32_t resolution = setting <= 1 ? 2048 : setting;
  if (featureLevel < eFeatureLevel11_0)
    resolution = std::min(resolution, 2048);
  // The cascades share one texture's width, so each gets an equal part of the limit. With a limit
  // of 16384 and 4 cascades a tile may be 4096 wide, and a setting of 8192 is cut to 4096. A count
  // of 0 is treated as 1 to avoid dividing by zero.
  const int32_t largest = int32_t(maxTextureSize / uint32_t(std::max(cascades, 1)));
  if (largest > 0 && resolution > largest)
  {
    LOG_WARNING("Shadow Resolution " + std::to_string(resolution) + " is more than the device holds in " +
                std::to_string(cascades) + " tiles; using " + std::to_string(largest));
    resolution = largest;
  }
  return resolution;
}

ShadowShader::ShadowShader() = default;
ShadowShader::~ShadowShader() = default;

int ShadowShader::Initialize(int32_t resolutionSetting, int32_t updateFrequency)
{
  ShaderManager& shaders = *gGraphics->GetShaderManager();
  mAlphaTestedPixelShader = shaders.FindOrAddShader("Shaders\\Shadow.ps", "ShadowPixelShader",
                                                    "ps" + ShaderManager::ProfileSuffix(gDevice->FeatureLevel()), {});
  // The vertex shaders read a model vertex's position and texture coordinate at the locations the
  // model shader set's layouts give them, so they declare only those locations. The plain layout
  // feeds the position of vertices that begin with it. Models keep their own layouts: in theirs
  // the texture coordinate follows the normal, not the position. No skinned layout is made, as
  // skinned shadows draw with the model shader set's skinned layouts.
  mPlainVertexShader = shaders.GetShader("Shaders\\Shadow.vs", "ShadowVertexShader", "vs", {}, nullptr, false);
  if (mPlainVertexShader == nullptr || !mPlainVertexShader->mShader ||
      gInputLayoutCache->CreateFromShader(*mPlainVertexShader->mShader, mPlainLayout, false, eInputLocationsSparse) < 0)
    return -1;
  mInstancedVertexShader =
    shaders.GetShader("Shaders\\Shadow.vs", "ShadowVertexShader", "vs", {{"INSTANCED", "0"}}, nullptr, false);
  mSkinnedVertexShader =
    shaders.GetShader("Shaders\\Shadow.vs", "ShadowVertexShader", "vs", {{"SKINNED", "0"}}, nullptr, false);
  for (CompiledShader* shader : {mPlainVertexShader, mInstancedVertexShader, mSkinnedVertexShader})
    if (shader == nullptr || !shader->mShader)
      return -1;
  mCameraView = mLightView = gGraphics->mView;
  mCameraProjection = mProjection = gGraphics->mProjection;
  mMap = std::make_unique<CascadedShadowMap>();
  // The settings are filled in before the map is initialized from them.
  mSettings.mResolution = ShadowSettings::Resolution(resolutionSetting, gDevice->FeatureLevel(),
                                                     gDevice->MaxTextureSize(), mSettings.mCascadeCount);
  mSettings.mFilterSize = gGraphics->ShadowFilterSize();
  mMap->Initialize(*this, mSettings, updateFrequency);
  return 0;
}

int ShadowShader::SetInstanced(bool hasTangents, const Matrix& lightView, const Matrix& lightProjection)
{
  // On failure the layout and shader stay as they were, so the caller must not draw.
  if (int result = gGraphics->SetMatrices(Matrix(), lightView, lightProjection, Fpt3()); result < 0)
    return result;
  // Instanced layouts are 6 and, with tangents, 7.
  gDevice->SetInputLayout(gGraphics->GetModelShaders()->Layout(6 + (hasTangents ? 1 : 0)));
  mInstancedVertexShader->BindShader();
  return 0;
}

void ShadowShader::BindVertexShader(bool skinned, bool hasTangents)
{
  // Layouts 0 and 1 are plain, 3 and 4 skinned; the odd step is for tangents, so skinned with
  // tangents is 3 + 1 = 4. The pixel shader is not touched here.
  gDevice->SetInputLayout(gGraphics->GetModelShaders()->Layout((skinned ? 3 : 0) + (hasTangents ? 1 : 0)));
  (skinned ? mSkinnedVertexShader : mPlainVertexShader)->BindShader();
}

void ShadowShader::BindAlphaTested()
{
  mAlphaTestedPixelShader->BindShader();
}

void ShadowShader::BindDepthOnly()
{
  gDevice->SetInputLayout(mPlainLayout->mLayout.get());
  mPlainVertexShader->BindShader();
  // Stays unbound until another pixel shader is set, so a cut-out draw after this needs
  // BindAlphaTested again.
  gDevice->SetPixelShader(nullptr);
}
