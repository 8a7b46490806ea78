/*
 * Builds one vertex shader and two pixel shaders from a growing define list, then picks the lit or
 * unlit pixel shader at each draw. Initialize must have returned 0 before Set, which binds the
 * shaders without testing them. The world matrix is identity because the vertices are already in
 * world space.
 */
#include "Client/Models/ParticleShader.h"

#include "Client/Lights/LightManager.h"
#include "Client/Render/CompiledShader.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SamplerStates.h"
#include "Client/Render/ShaderManager.h"
#include "Platform/Gfx/GfxDevice.h"

#include <vector>

int ParticleShader::Initialize(bool orderIndependentTransparency)
{
  std::vector<ShaderDefine> defines{{"MAX_LIGHTS", "16"}, {"VERTEX_COLOR", "0"}, {"VERTEX_UV", "0"}, {"PARTICLE", "0"}};
  // Vertex and pixel shaders all take the same blend define, chosen by the same rule as pass 1 in
  // ModelShaderSet.
  defines.push_back({orderIndependentTransparency ? "ORDERINDEPENDANTTRANSPARENCY" : "ALPHABLENDING", "0"});
  ShaderManager& shaders = *gGraphics->GetShaderManager();
  mVertexShader = shaders.GetShader("Shaders\\Main.vs", "MainVertexShader", "vs", defines, &mLayout, true);
  mUnlitPixelShader = shaders.GetShader("Shaders\\Main.ps", "MainPixelShader", "ps", defines, nullptr, false);
  // Added only after the first two requests. Any earlier, the unlit pixel shader would be built
  // with lighting and shadows.
  defines.insert(defines.end(), {{"LIGHTING", "0"}, {"SHADOW", "0"}});
  mLitPixelShader = shaders.GetShader("Shaders\\Main.ps", "MainPixelShader", "ps", defines, nullptr, false);
  return mVertexShader && mUnlitPixelShader && mLitPixelShader ? 0 : -1;
}

int ParticleShader::Set(Fpt3 position, const Matrix& view, const Matrix& projection, bool lit)
{
  if (int result = gGraphics->SetMatrices(Matrix(), view, projection, gGraphics->mCamera.mPos); result < 0)
    return result;
  // Runs for unlit draws too; the lit flag decides nothing but the pixel shader.
  if (gLightManager != nullptr)
    gLightManager->SetLightsAt(position);
  if (mLayout != nullptr)
    gDevice->SetInputLayout(mLayout->mLayout.get());
  mVertexShader->BindShader();
  (lit ? mLitPixelShader : mUnlitPixelShader)->BindShader();
  gSamplerStates->Bind(0, SamplerStates::kLinearWrap);
  return 0;
}

int ParticleShader::BindForWorldQuads(Fpt3 litAt, int variant)
{
  // Any variant other than 1 is drawn unlit.
  return Set(litAt, gGraphics->mView, gGraphics->mProjection, variant == 1);
}
