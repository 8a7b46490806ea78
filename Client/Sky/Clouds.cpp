/*
 * Draws the sky and cloud layer as one camera-facing quad, either straight into the bound target
 * or first into a smaller one that is then stretched over the back buffer. Initialize settles the
 * resolution divisor, and Render takes the direct or the two-step path by it. Both paths share the
 * quad, the vertex shader and its layout, and both end with the same blend and depth states.
 */
#include "Client/Sky/Clouds.h"

#include "Client/Console/DebugKeys.h"
#include "Client/Lights/LightManager.h"
#include "Client/Render/CompiledShader.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/GraphicsStateTables.h"
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SamplerStates.h"
#include "Client/Render/ShaderManager.h"
#include "Client/Render/Texture.h"
#include "Client/Render/TextureManager.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Platform/Gfx/GfxFormat.h"
#include "Shared/Foundation/ErrorLog.h"

#include <string>
#include <vector>

namespace
{
constexpr uint32_t kNoiseSlot = 0;
constexpr uint32_t kNightSkySlot = 1;
constexpr uint32_t kCompositeSourceSlot = 0;
constexpr uint32_t kSamplerSlot = 0;
constexpr uint32_t kNoiseSamplerSlot = 3;
// The quad stands this far inside the far plane.
constexpr float kInsideFarPlane = 10.0f;
} // namespace

uint32_t Clouds::Resolution(int setting, int clientHeight)
{
  // A height below 1 counts as 1, so the permitted range is never empty. With a height of 1080, a
  // setting of 2000 becomes 1080 and -3 becomes 1, both with a warning, while 0 becomes 1
  // silently.
  const int highest = clientHeight > 1 ? clientHeight : 1;
  if (setting == 0)
    return 1;
  if (setting < 1 || setting > highest)
  {
    const int held = setting < 1 ? 1 : highest;
    LOG_WARNING("Cloud Resolution " + std::to_string(setting) + " is out of range; using " + std::to_string(held));
    return uint32_t(held);
  }
  return uint32_t(setting);
}

void Clouds::TargetSize(uint32_t resolution, int clientWidth, int clientHeight, uint32_t& width, uint32_t& height)
{
  // Integer division, so resolution must not be 0; Resolution returns at least 1. A window of 1600
  // by 800 at 4 gives a height of 200 and a width of 2.0 * 200 = 400.
  height = uint32_t(clientHeight) / resolution;
  width = uint32_t(float(clientWidth) / float(clientHeight) * float(height));
}

CloudConstants Clouds::MakeConstants(const Matrix& sky, Fpt3 camera, Fpt3 sunDirection, Fpt3 sunColour, float clock,
                                     float viewportWidth, float viewportHeight, Fpt3 tuning, float tuningValue)
{
  CloudConstants constants;
  constants.mSky = sky;
  // Fills the first three floats of a row and leaves the fourth at its default, which is why the
  // tuning value is stored separately.
  const auto put = [](float (&row)[4], Fpt3 value) {
    row[0] = value.mX;
    row[1] = value.mY;
    row[2] = value.mZ;
  };
  put(constants.mCamera, camera);
  put(constants.mSunDirection, sunDirection);
  put(constants.mSunColour, sunColour);
  put(constants.mDebug, tuning);
  constants.mDebug[3] = tuningValue;
  constants.mClock[0] = clock;
  constants.mClock[1] = viewportWidth;
  constants.mClock[2] = viewportHeight;
  return constants;
}

Clouds::Clouds(VertexBufferPool& pool, float zFar)
    : mQuads(pool)
{
  // For a zFar of 1010, x is 1000 and the quad runs from -2000 to 2000 both ways at height 1000.
  // Being twice as far to each side as it is away, it fills a view reaching about 63 degrees from
  // its centre.
  const float x = zFar - kInsideFarPlane;
  mQuad = mQuads.AddQuad(-2.0f * x, -2.0f * x, 4.0f * x, 4.0f * x, 0.0f, 1.0f, 1.0f, 0.0f, x);
}

int Clouds::Initialize(int resolutionSetting, int clientWidth, int clientHeight, TextureManager& textures)
{
  // Set before InitShaders, which reads it to choose the shader defines.
  mResolution = Resolution(resolutionSetting, clientHeight);
  if (int result = InitShaders(); result < 0)
  {
    LOG_ERROR("Could not initialize the Cloud shader.");
    return result;
  }
  mNoise = textures.GetTexture("Textures\\Noise3D.dds", false);
  mNightSky = textures.GetTexture("Textures\\NightSky.dds", true);
  if (mResolution > 1 && CreateTarget(clientWidth, clientHeight) < 0)
  {
    LOG_ERROR("Could not create the cloud target at resolution " + std::to_string(mResolution) +
              "; drawing the clouds at full resolution");
    mResolution = 1;
    mTarget.Release();
  }
  return 0;
}

int Clouds::InitShaders()
{
  ShaderManager& shaders = *gGraphics->GetShaderManager();
  mVertexShader = shaders.GetShader("Shaders\\Cloud.vs", "CloudVertexShader", "vs", {}, &mLayout, false);
  if (!mVertexShader || !mLayout)
    return -1;
  // No NORMALMAP_INPUT variant is built: no pass would bind it, and Cloud.vs does not read it.
  std::vector<ShaderDefine> defines;
  if (mResolution != 1)
    defines.push_back({"USINGCOMPOSITESHADER", "0"});
  mCloudShader = shaders.GetShader("Shaders\\Cloud.ps", "CloudPixelShader", "ps", defines, nullptr, false);
  if (!mCloudShader)
    return -1;
  // Added only after the cloud shader was requested, so that one is built without it. The
  // composite shader is built at every divisor, though Render uses it only when the divisor is not
  // 1.
  defines.push_back({"COMPOSITESHADER", "0"});
  mCompositeShader = shaders.GetShader("Shaders\\Cloud.ps", "CloudCompositePixelShader", "ps", defines, nullptr, false);
  if (!mCompositeShader)
    return -1;
  return mConstants.Create();
}

int Clouds::CreateTarget(int clientWidth, int clientHeight)
{
  uint32_t width = 0, height = 0;
  TargetSize(mResolution, clientWidth, clientHeight, width, height);
  // Truncation can empty a narrow target: a window 10 wide and 1000 high at 500 gives height 2 and
  // width 0.02, cut to 0.
  if (width == 0 || height == 0)
    return -1;
  return mTarget.Create(width, height, eGfxFormatB8G8R8A8Unorm, 1);
}

void Clouds::Render(const Matrix& sky, float clock)
{
  Graphics& graphics = *gGraphics;
  // Copies, so that the composite draw uses the same camera and view as the cloud draw.
  const Matrix view = graphics.mView;
  const Matrix camera = graphics.mCamera;
  gDevice->SetTexture(ePixelStage, kNoiseSlot, mNoise ? mNoise->GetView() : nullptr);
  gDevice->SetTexture(ePixelStage, kNightSkySlot, mNightSky ? mNightSky->GetView() : nullptr);
  gSamplerStates->Bind(kNoiseSamplerSlot, SamplerStates::kLinearWrap);
  const bool composite = mResolution != 1;
  if (composite)
  {
    // The quad covers the whole smaller target with opaque texels (the sky writes alpha 1), so
    // it needs neither a clear nor blending nor depth.
    graphics.SetBlendState(kBlendOpaque);
    graphics.SetDepthState(kDepthOff);
    GfxTexture* target = mTarget.GetView();
    gDevice->SetRenderTargets({&target, 1}, nullptr);
    // The viewport has to shrink with the target, or the quad would be scaled for the window and
    // cut off at the target's edges.
    gDevice->SetViewport(mTarget.mViewport);
  }
  else
    graphics.SetBlendState(kBlendPremultiplied);
  SetShaderConstants(*mCloudShader, sky, clock);
  mQuads.Draw();
  if (composite)
  {
    // The cloud target has to leave the output before it is read below, as a texture cannot be
    // render target and shader input at once.
    graphics.SetBackBufferRenderTarget();
    graphics.SetMatrices(camera, view, graphics.mProjection, Fpt3());
    gDevice->SetInputLayout(mLayout->mLayout.get());
    mVertexShader->BindShader();
    mCompositeShader->BindShader();
    gSamplerStates->Bind(kSamplerSlot, SamplerStates::kLinearWrap);
    // Takes the slot that held the noise volume during the first draw.
    gDevice->SetTexture(ePixelStage, kCompositeSourceSlot, mTarget.GetView());
    // Opaque texels filter to opaque colours: the layer replaces the sky pixels, and the quad's
    // depth, just inside the far plane, is nothing later passes test against.
    graphics.SetDepthState(kDepthTestOnly);
    mQuads.Draw();
    // Unbound so that the target is no longer a shader input when it is next rendered into.
    gDevice->SetTexture(ePixelStage, kCompositeSourceSlot, nullptr);
    graphics.SetBlendState(kBlendPremultiplied);
  }
  graphics.SetDepthState(kDepthTestAndWrite);
}

void Clouds::SetShaderConstants(CompiledShader& pixelShader, const Matrix& sky, float clock)
{
  Graphics& graphics = *gGraphics;
  // The camera's own matrix serves as the world matrix, so the quad moves and turns with the
  // camera and stays in front of it.
  graphics.SetMatrices(graphics.mCamera, graphics.mView, graphics.mProjection, Fpt3());
  const LightManager* lights = gLightManager;
  // Without a light manager the sun is white and its direction is +z.
  const Fpt3 sunDirection = lights ? lights->mSunDirection : Fpt3(0.0f, 0.0f, 1.0f);
  const Fpt3 sunColour = lights ? lights->mSunColour : Fpt3(1.0f, 1.0f, 1.0f);
  const Fpt3 tuning = gDebugKeys ? gDebugKeys->GetFpt3(0) : Fpt3();
  const float tuningValue = gDebugKeys ? gDebugKeys->mValues[0].mFloat : 0.0f;
  mConstants[0] = MakeConstants(sky, graphics.mCamera.mPos, sunDirection, sunColour, clock, graphics.mViewport.mWidth,
                                graphics.mViewport.mHeight, tuning, tuningValue);
  // If the upload fails the slot keeps whatever buffer was bound before, and the draw still goes
  // ahead.
  if (mConstants.Upload() >= 0)
    gDevice->SetConstantBuffer(ePixelStage, kConstantsSlot, mConstants.GetBuffer());
  gDevice->SetInputLayout(mLayout->mLayout.get());
  mVertexShader->BindShader();
  pixelShader.BindShader();
  gSamplerStates->Bind(kSamplerSlot, SamplerStates::kLinearWrap);
}
