/*
 * Drives a GfxDevice through small draws into a 64 x 64 target and reads the pixels back to see
 * what happened. The fixture compiles a pass-through vertex shader and a flat-colour pixel shader
 * and binds them with a layout, a constant buffer and a depth texture, so a test changes only the
 * state it is about. Most checks follow one path: set state, draw a triangle of clip-space points,
 * read the back buffer, compare a pixel. Others hand the device input it has to refuse and look at
 * the return code, where 0 is success and a negative value a refusal. At the end the device must
 * have counted no errors, refusals included.
 */
#include "Platform/Gfx/GfxDevice.h"
#include "Support/GfxTestDevice.h"
#include "Support/LogCapture.h"

#include <epoxy/gl.h>

#include <array>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

namespace
{
// Points are already in clip space, so tests choose the covered pixels directly. GLSL asks for the
// gl_PerVertex block to be declared again in shaders that are linked as separable programs.
const char* kVertexSource = R"(#version 450 core
layout(location = 0) in vec3 POSITION;
out gl_PerVertex { vec4 gl_Position; };
void main() { gl_Position = vec4(POSITION, 1.0); }
)";

// The block at binding 14 is filled through constant buffer slot 0 of the pixel stage, as SetUp
// binds it.
const char* kColourSource = R"(#version 450 core
layout(std140, binding = 14) uniform Colour { vec4 gColour; };
layout(location = 0) out vec4 Target;
void main() { Target = gColour; }
)";

// Samples texture slot 1 through sampler slot 2 at the pixel's place in a 64 x 64 target.
const char* kTextureSource = R"(#version 450 core
uniform sampler2D t1_s2;
layout(location = 0) out vec4 Target;
void main() { Target = texture(t1_s2, gl_FragCoord.xy / 64.0); }
)";

// Pixels compare as 0xRRGGBB; the alpha of 1 used in the clears does not show in them.
constexpr uint32_t kClear = 0x000000;
constexpr uint32_t kRed = 0xFF0000;

class GfxDeviceTest : public testing::Test
{
protected:
  void SetUp() override
  {
    mGfx.Open();
    // Open can skip or fail the test, but that ends only Open itself, so SetUp has to stop here
    // before it uses a device that may not exist.
    if (IsSkipped() || HasFatalFailure())
      return;
    GfxDevice& d = Device();
    std::string errors;
    ASSERT_EQ(d.CompileShader(eVertexStage, kVertexSource, mVertex, errors), 0) << errors;
    ASSERT_EQ(d.CompileShader(ePixelStage, kColourSource, mColour, errors), 0) << errors;
    std::vector<GfxShaderInput> inputs;
    ASSERT_EQ(d.ShaderInputs(*mVertex, inputs, eInputLocationsDense), 0);
    ASSERT_EQ(inputs.size(), 1u);
    // Semantic and location come from the compiled shader, so the layout follows the source above.
    // The position is three floats from offset 0, which makes the stride of 12 bytes used in
    // DrawTriangle.
    GfxInputElement position{inputs[0].mSemantic, 0, eGfxFormatR32G32B32Float, 0, 0, false, 0, inputs[0].mLocation};
    ASSERT_EQ(d.CreateInputLayout({&position, 1}, mLayout), 0);
    // Sixteen bytes hold the single vec4 of the colour block.
    GfxBufferDesc constants{16, eUsageDynamic, eBindConstantBuffer};
    ASSERT_EQ(d.CreateBuffer(constants, nullptr, mConstants), 0);
    GfxTextureDesc depth;
    // The depth texture has the size of the back buffer it is bound with.
    depth.mWidth = depth.mHeight = 64;
    depth.mFormat = eGfxFormatD32Float;
    depth.mBindFlags = eBindDepthStencil;
    ASSERT_EQ(d.CreateTexture(depth, mDepth), 0);
    GfxTexture* target = d.BackBuffer();
    d.SetRenderTargets({&target, 1}, mDepth.get());
    d.SetViewport({0, 0, 64, 64, 0, 1});
    d.SetTopology(eTopologyTriangleList);
    d.SetInputLayout(mLayout.get());
    d.SetVertexShader(mVertex.get());
    d.SetPixelShader(mColour.get());
    d.SetConstantBuffer(ePixelStage, 0, mConstants.get());
    const float black[4] = {0, 0, 0, 1};
    d.ClearRenderTarget(*target, black);
    d.ClearDepth(*mDepth, 1.0f);
  }

  void TearDown() override
  {
    // There is no device when opening it was skipped or failed, or when a test has destroyed it.
    if (mGfx.DevicePointer())
    {
      EXPECT_EQ(Device().ErrorCount(), 0u) << mLog.Text();
    }
  }

  GfxDevice& Device() { return mGfx.Device(); }

  // Draws one triangle of clip-space points in a flat colour.
  void DrawTriangle(std::array<float, 9> points, const float colour[4])
  {
    GfxDevice& d = Device();
    ASSERT_EQ(d.WriteBuffer(*mConstants, colour, 16), 0);
    GfxBufferDesc desc{sizeof(float) * 9, eUsageImmutable, eBindVertexBuffer};
    GfxPtr<GfxBuffer> vertices;
    ASSERT_EQ(d.CreateBuffer(desc, points.data(), vertices), 0);
    d.SetVertexBuffer(0, vertices.get(), 12, 0);
    d.Draw(3, 0);
  }

  // Reads the whole back buffer for one pixel; tests that compare several pixels read it once and
  // keep the bytes.
  uint32_t PixelAt(int x, int y) { return mGfx.Pixel(mGfx.ReadBackBuffer(), x, y); }

  LogCapture mLog;
  GfxTestDevice mGfx;
  // Declared after mGfx, so these pointers are released before the device is destroyed, as members
  // go in reverse order.
  GfxPtr<GfxShader> mVertex;
  GfxPtr<GfxShader> mColour;
  GfxPtr<GfxInputLayout> mLayout;
  GfxPtr<GfxBuffer> mConstants;
  GfxPtr<GfxTexture> mDepth;
};

const float kRedColour[4] = {1, 0, 0, 1};
} // namespace

TEST_F(GfxDeviceTest, ClockwiseTrianglesFaceTheViewerAndTheTopOfClipSpaceIsRowZero)
{
  // Top-left corner, clockwise on the screen; its mirror at the bottom right.
  DrawTriangle({-1, 1, 0.5f, 0, 1, 0.5f, -1, 0, 0.5f}, kRedColour);
  // These points run counter-clockwise on the screen, from the corner up and then to the lower
  // left, so the triangle is culled and pixel (61, 61) keeps the clear colour.
  DrawTriangle({1, -1, 0.5f, 1, 0, 0.5f, 0, -1, 0.5f}, kRedColour);
  std::vector<uint8_t> pixels = mGfx.ReadBackBuffer();
  // Pixel (2, 2) lies near clip-space (-0.92, 0.92), so finding red there shows that row 0 is the
  // top.
  EXPECT_EQ(mGfx.Pixel(pixels, 2, 2), kRed);
  EXPECT_EQ(mGfx.Pixel(pixels, 61, 61), kClear);
  // The culled triangle counts as a draw too.
  EXPECT_EQ(Device().DrawCount(), 2u);
}

TEST_F(GfxDeviceTest, ADrawWithoutPixelShaderWritesDepthOnly)
{
  Device().SetPixelShader(nullptr);
  // The corners (-1, 1), (3, 1) and (-1, -3) make one triangle that covers the whole target. With
  // no pixel shader it leaves the colour alone but stores depth 0.25.
  DrawTriangle({-1, 1, 0.25f, 3, 1, 0.25f, -1, -3, 0.25f}, kRedColour);
  EXPECT_EQ(PixelAt(32, 32), kClear);
  Device().SetPixelShader(mColour.get());
  // The same area at depth 0.5, now with a colour, fails against the stored 0.25.
  DrawTriangle({-1, 1, 0.5f, 3, 1, 0.5f, -1, -3, 0.5f}, kRedColour);
  EXPECT_EQ(PixelAt(32, 32), kClear) << "the farther triangle is hidden by the depth written before";
}

TEST_F(GfxDeviceTest, ClearsWriteSrgbEncodedBytes)
{
  // 0.2140 linear is 128 of 255 in sRGB.
  const float grey[4] = {0.2140f, 0.2140f, 0.2140f, 1.0f};
  Device().ClearRenderTarget(*Device().BackBuffer(), grey);
  uint32_t pixel = PixelAt(10, 10);
  // Without the encoding the byte would be about 55, as 0.2140 * 255 = 54.6; the tolerance of 1
  // only takes up rounding.
  EXPECT_NEAR(int(pixel & 0xFF), 128, 1);
}

TEST_F(GfxDeviceTest, SamplersReadTheTextureAndSamplerSlotsTheirNamesGive)
{
  GfxDevice& d = Device();
  std::string errors;
  GfxPtr<GfxShader> textured;
  ASSERT_EQ(d.CompileShader(ePixelStage, kTextureSource, textured, errors), 0) << errors;
  // 2 x 2 BGRA texels, first row first: red, green / blue, white.
  const uint8_t texels[16] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
  GfxTextureDesc desc;
  desc.mWidth = desc.mHeight = 2;
  desc.mFormat = eGfxFormatB8G8R8A8Unorm;
  GfxPtr<GfxTexture> texture;
  ASSERT_EQ(d.CreateTexture(desc, texture), 0);
  // A row is two texels of four bytes, hence the pitch of 8.
  ASSERT_EQ(d.UpdateTexture(*texture, 0, texels, sizeof(texels), 8, 0), 0);
  GfxSamplerDesc point;
  // Point filtering gives each pixel one whole texel, so the colours below can be compared
  // exactly.
  point.mFilter = eFilterMinMagMipPoint;
  GfxPtr<GfxSampler> sampler;
  ASSERT_EQ(d.CreateSampler(point, sampler), 0);
  d.SetPixelShader(textured.get());
  // The two slots differ on purpose: t1_s2 must take its texture from slot 1 and its sampler from
  // slot 2, and mixing them up would miss one of them.
  d.SetTexture(ePixelStage, 1, texture.get());
  d.SetSampler(ePixelStage, 2, sampler.get());
  DrawTriangle({-1, 1, 0.5f, 3, 1, 0.5f, -1, -3, 0.5f}, kRedColour);
  std::vector<uint8_t> pixels = mGfx.ReadBackBuffer();
  // Pixel 5 samples at 5.5 / 64 = 0.09 and pixel 60 at 60.5 / 64 = 0.95, so they fall in the first
  // and second texel of a row or column. Red at the top left shows that the first row uploaded is
  // drawn at the top.
  EXPECT_EQ(mGfx.Pixel(pixels, 5, 5), 0xFF0000u);
  EXPECT_EQ(mGfx.Pixel(pixels, 60, 5), 0x00FF00u);
  EXPECT_EQ(mGfx.Pixel(pixels, 5, 60), 0x0000FFu);
  EXPECT_EQ(mGfx.Pixel(pixels, 60, 60), 0xFFFFFFu);
}

TEST_F(GfxDeviceTest, SamplerNamesThatHideTheirSlotsAreRefused)
{
  std::string errors;
  GfxPtr<GfxShader> shader;
  const char* source = R"(#version 450 core
uniform sampler2D diffuse;
layout(location = 0) out vec4 Target;
void main() { Target = texture(diffuse, vec2(0.5)); }
)";
  EXPECT_LT(Device().CompileShader(ePixelStage, source, shader, errors), 0);
  // The message has to name the sampler, so that the shader's author can find it.
  EXPECT_NE(errors.find("diffuse"), std::string::npos) << errors;
}

struct SamplerNameCase
{
  const char* mName;
  bool mAccepted;
};

class GfxSamplerNameTest : public GfxDeviceTest, public testing::WithParamInterface<SamplerNameCase>
{
};

TEST_P(GfxSamplerNameTest, ANameSaysItsSlotsOrTheShaderIsRefused)
{
  const SamplerNameCase& c = GetParam();
  // The name is put in both as the declaration and in the lookup, so the cases differ in nothing
  // but the name.
  const std::string source = std::string("#version 450 core\nuniform sampler2D ") + c.mName +
                             ";\nlayout(location = 0) out vec4 Target;\nvoid main() { Target = textureLod(" + c.mName +
                             ", vec2(0.5), 0.0); }\n";
  std::string errors;
  GfxPtr<GfxShader> shader;
  EXPECT_EQ(Device().CompileShader(ePixelStage, source, shader, errors) >= 0, c.mAccepted) << c.mName << ": " << errors;
}

// The only ending allowed after the two slots is exactly _level: a missing sampler slot, a longer
// word, a bare underscore and a missing underscore are each refused.
INSTANTIATE_TEST_SUITE_P(Names, GfxSamplerNameTest,
                         testing::Values(SamplerNameCase{"t1_s2_level", true}, SamplerNameCase{"t1_level", false},
                                         SamplerNameCase{"t1_s2_levels", false}, SamplerNameCase{"t1_s2_", false},
                                         SamplerNameCase{"t1_s2level", false}));

// A lookup at a named level reads through the sampler without its anisotropy (which changes
// nothing there but what the lookup costs); other lookups keep it.
TEST_F(GfxDeviceTest, ALookupAtANamedLevelLeavesTheSamplersAnisotropyOut)
{
  GfxDevice& d = Device();
  // With a limit below 2 the two results below could not be told apart.
  if (d.MaxAnisotropy() < 2)
    GTEST_SKIP() << "the driver has no anisotropic filtering";
  GfxSamplerDesc anisotropic;
  anisotropic.mFilter = eFilterAnisotropic;
  anisotropic.mMaxAnisotropy = 2;
  GfxPtr<GfxSampler> sampler;
  ASSERT_EQ(d.CreateSampler(anisotropic, sampler), 0);
  d.SetSampler(ePixelStage, 2, sampler.get());
  // The anisotropy of the sampler object on the unit of the pixel shader's only sampler after
  // a draw with it.
  const auto drawnAnisotropy = [&](const char* name) {
    // Both names get the same textureLod lookup, so a difference in the result can come only from
    // the _level ending.
    const std::string source = std::string("#version 450 core\nuniform sampler2D ") + name +
                               ";\nlayout(location = 0) out vec4 Target;\nvoid main() { Target = textureLod(" + name +
                               ", vec2(0.5), 0.0); }\n";
    std::string errors;
    GfxPtr<GfxShader> shader;
    EXPECT_EQ(d.CompileShader(ePixelStage, source, shader, errors), 0) << errors;
    d.SetPixelShader(shader.get());
    // The binding is read after a draw, once the device has set up the samplers that the shader
    // needs.
    DrawTriangle({-1, 1, 0.5f, 3, 1, 0.5f, -1, -3, 0.5f}, kRedColour);
    // GL_SAMPLER_BINDING reports the active texture unit, so unit 0 is made active first.
    glActiveTexture(GL_TEXTURE0);
    GLint bound = 0;
    glGetIntegerv(GL_SAMPLER_BINDING, &bound);
    // Starts at 0, so a query that fails matches neither 1 nor 2.
    GLfloat anisotropy = 0.0f;
    glGetSamplerParameterfv(GLuint(bound), GL_TEXTURE_MAX_ANISOTROPY, &anisotropy);
    // Puts the fixture's shader back before the local one is released on return.
    d.SetPixelShader(mColour.get());
    return anisotropy;
  };
  // The sampler was set once, above, and only the shader changes between these calls, so the
  // device has to choose the sampler object again when the shader changes.
  EXPECT_EQ(drawnAnisotropy("t1_s2_level"), 1.0f);
  EXPECT_EQ(drawnAnisotropy("t1_s2"), 2.0f);
  EXPECT_EQ(drawnAnisotropy("t1_s2_level"), 1.0f) << "switching back binds the twin again";
}

TEST_F(GfxDeviceTest, AProgramBinaryDrawsLikeItsSource)
{
  GfxDevice& d = Device();
  std::vector<uint8_t> binary;
  d.ShaderBinary(*mColour, binary);
  ASSERT_FALSE(binary.empty()) << "the driver keeps program binaries only with its shader cache on";
  GfxPtr<GfxShader> loaded;
  ASSERT_EQ(d.LoadShaderBinary(ePixelStage, binary, loaded), 0);
  // This refused load is given the pointer that already holds the pixel shader, and the draw below
  // still uses it, so a refusal must leave the pointer as it was.
  EXPECT_LT(d.LoadShaderBinary(eVertexStage, binary, loaded), 0) << "a pixel binary is no vertex shader";
  // Half of the bytes stand for a damaged cache entry: it has to be refused, not loaded in part.
  std::vector<uint8_t> damaged(binary.begin(), binary.begin() + binary.size() / 2);
  GfxPtr<GfxShader> refused;
  EXPECT_LT(d.LoadShaderBinary(ePixelStage, damaged, refused), 0);
  d.SetPixelShader(loaded.get());
  DrawTriangle({-1, 1, 0.5f, 3, 1, 0.5f, -1, -3, 0.5f}, kRedColour);
  EXPECT_EQ(PixelAt(32, 32), kRed);
}

TEST_F(GfxDeviceTest, VertexInputsWithGapsAreRefused)
{
  // NORMAL is declared but not read, so it is no active input after linking. That leaves locations
  // 0 and 2, with a gap at 1.
  const char* source = R"(#version 450 core
layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec3 NORMAL;
layout(location = 2) in vec2 TEXCOORD1;
out gl_PerVertex { vec4 gl_Position; };
void main() { gl_Position = vec4(POSITION + vec3(TEXCOORD1, 0.0), 1.0); }
)";
  std::string errors;
  GfxPtr<GfxShader> shader;
  // The shader itself compiles; the gap is refused only when its inputs are asked for as dense.
  ASSERT_EQ(Device().CompileShader(eVertexStage, source, shader, errors), 0) << errors;
  std::vector<GfxShaderInput> inputs;
  EXPECT_LT(Device().ShaderInputs(*shader, inputs, eInputLocationsDense), 0);
  EXPECT_TRUE(mLog.Contains("location 1 is missing")) << mLog.Text();
}

// A shader that reads two fields of a vertex laid out for others: the position at location 0 and
// a shift at location 4. Asked for sparse locations, its inputs come without the gap's refusal,
// and a layout at running offsets feeds each from its place.
TEST_F(GfxDeviceTest, VertexInputsThatSkipLocationsAreTakenWhenSparseLocationsAreAsked)
{
  const char* source = R"(#version 450 core
layout(location = 0) in vec3 POSITION;
layout(location = 4) in vec2 TEXCOORD0;
out gl_PerVertex { vec4 gl_Position; };
void main() { gl_Position = vec4(POSITION + vec3(TEXCOORD0, 0.0), 1.0); }
)";
  GfxDevice& d = Device();
  std::string errors;
  GfxPtr<GfxShader> shader;
  ASSERT_EQ(d.CompileShader(eVertexStage, source, shader, errors), 0) << errors;
  std::vector<GfxShaderInput> inputs;
  ASSERT_EQ(d.ShaderInputs(*shader, inputs, eInputLocationsSparse), 0) << mLog.Text();
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].mLocation, 0);
  EXPECT_EQ(inputs[1].mLocation, 4);
  // The digit at the end of TEXCOORD0 is not part of the semantic name.
  EXPECT_EQ(inputs[1].mSemantic, "TEXCOORD");
  EXPECT_EQ(inputs[1].mComponents, 2u);
  EXPECT_LT(d.ShaderInputs(*shader, inputs, eInputLocationsDense), 0);

  // The position takes bytes 0 to 11 and the shift bytes 12 to 19, which gives the stride of 20
  // set below.
  const GfxInputElement elements[2] = {{"POSITION", 0, eGfxFormatR32G32B32Float, 0, 0, false, 0, 0},
                                       {"TEXCOORD", 0, eGfxFormatR32G32Float, 0, 12, false, 0, 4}};
  GfxPtr<GfxInputLayout> layout;
  ASSERT_EQ(d.CreateInputLayout(elements, layout), 0);
  // A triangle over the top-left quarter, shifted by (1, -1) into the bottom-right one.
  const float vertices[15] = {-1, 1, 0.5f, 1, -1, 0, 1, 0.5f, 1, -1, -1, 0, 0.5f, 1, -1};
  GfxPtr<GfxBuffer> buffer;
  ASSERT_EQ(d.CreateBuffer({sizeof(vertices), eUsageImmutable, eBindVertexBuffer}, vertices, buffer), 0);
  // Set up by hand, since DrawTriangle would bind vertices of 12 bytes without the shift.
  ASSERT_EQ(d.WriteBuffer(*mConstants, kRedColour, 16), 0);
  d.SetInputLayout(layout.get());
  d.SetVertexShader(shader.get());
  d.SetVertexBuffer(0, buffer.get(), 20, 0);
  d.Draw(3, 0);
  std::vector<uint8_t> pixels = mGfx.ReadBackBuffer();
  // The shifted corners are (0, 0), (1, 0) and (0, -1), which cover pixel (34, 34). Were the shift
  // read as zero, the triangle would cover (2, 2) instead.
  EXPECT_EQ(mGfx.Pixel(pixels, 34, 34), kRed);
  EXPECT_EQ(mGfx.Pixel(pixels, 2, 2), kClear);
}

TEST_F(GfxDeviceTest, TextureDataThatDoesNotCoverTheLevelIsRefused)
{
  GfxTextureDesc desc;
  desc.mWidth = desc.mHeight = 8;
  desc.mMipLevels = 4;
  desc.mFormat = eGfxFormatBC1Unorm;
  GfxPtr<GfxTexture> texture;
  ASSERT_EQ(Device().CreateTexture(desc, texture), 0);
  // BC1 stores 4 x 4 texels in 8 bytes, so the 8 x 8 level is 2 x 2 blocks: 32 bytes at a row
  // pitch of 16.
  std::vector<uint8_t> blocks(32);
  EXPECT_EQ(Device().UpdateTexture(*texture, 0, blocks.data(), 32, 16, 0), 0);
  // One byte short of the last block is enough for a refusal.
  EXPECT_LT(Device().UpdateTexture(*texture, 0, blocks.data(), 31, 16, 0), 0);
  EXPECT_EQ(Device().UpdateTexture(*texture, 3, blocks.data(), 8, 8, 0), 0) << "a 1 x 1 level is one block";
  EXPECT_LT(Device().UpdateTexture(*texture, 4, blocks.data(), 32, 16, 0), 0) << "no such subresource";
  // A size of 8 halves to 4, 2 and 1, which makes four levels; a fifth does not exist.
  desc.mMipLevels = 5;
  EXPECT_LT(Device().CreateTexture(desc, texture), 0);
}

TEST_F(GfxDeviceTest, WorkerThreadsCompileInTheirOwnContexts)
{
  GfxDevice& d = Device();
  // Contexts are reserved on the device's own thread before the worker starts and takes one.
  d.ReserveWorkerContexts(2);
  GfxPtr<GfxShader> compiled;
  std::string errors;
  std::thread worker([&] {
    // Held to the end of the lambda, so the compile below runs inside the worker's context.
    GfxDevice::WorkerContext context(d);
    ASSERT_TRUE(context.IsValid());
    ASSERT_EQ(d.CompileShader(ePixelStage, kColourSource, compiled, errors), 0) << errors;
  });
  worker.join();
  // A failed assertion in the worker ends only its lambda, so the result is checked again here,
  // after the join has made it visible to this thread.
  ASSERT_TRUE(compiled);
  d.SetPixelShader(compiled.get());
  DrawTriangle({-1, 1, 0.5f, 3, 1, 0.5f, -1, -3, 0.5f}, kRedColour);
  EXPECT_EQ(PixelAt(32, 32), kRed);
}

// Clears go through the framebuffer the draws use when their texture is bound there, else
// through one of their own: either way only that texture changes, whatever the write masks, and
// the next draw still reaches the bound targets.
TEST_F(GfxDeviceTest, AClearWritesItsOwnTextureWhetherItIsBoundOrNot)
{
  GfxDevice& d = Device();
  GfxTextureDesc desc;
  desc.mWidth = desc.mHeight = 64;
  desc.mFormat = eGfxFormatR8G8B8A8Unorm;
  desc.mBindFlags = eBindRenderTarget | eBindShaderResource;
  GfxPtr<GfxTexture> second;
  ASSERT_EQ(d.CreateTexture(desc, second), 0);
  GfxPtr<GfxBlendState> noWrites;
  GfxBlendDesc blend;
  // OpenGL applies the colour write mask to clears as well, so with both masks at 0 a clear that
  // left the blend state in force would write nothing.
  blend.mTargets[0].mWriteMask = 0;
  blend.mTargets[1].mWriteMask = 0;
  ASSERT_EQ(d.CreateBlendState(blend, noWrites), 0);
  const float zero[4] = {0, 0, 0, 0};
  d.SetBlendState(noWrites.get(), zero, 0xFFFFFFFF);
  const float green[4] = {0, 1, 0, 1};
  const float blue[4] = {0, 0, 1, 1};
  struct Case
  {
    bool mSecondBound;
    const float* mColour;
    uint32_t mExpected;
  };
  // The colours differ so that the second clear cannot pass on what the first one left behind.
  for (const Case& c : {Case{true, green, 0x00FF00}, Case{false, blue, 0x0000FF}})
  {
    GfxTexture* targets[2] = {d.BackBuffer(), second.get()};
    // The second texture is either target 1 beside the back buffer or not bound at all. The back
    // buffer is target 0 in both cases and must stay black.
    d.SetRenderTargets({targets, c.mSecondBound ? 2u : 1u}, mDepth.get());
    d.ClearRenderTarget(*second, c.mColour);
    std::vector<uint8_t> rgba;
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_EQ(d.ReadPixels(*second, rgba, width, height), 0);
    EXPECT_EQ(mGfx.Pixel(rgba, 5, 5), c.mExpected) << "bound: " << c.mSecondBound;
    EXPECT_EQ(PixelAt(5, 5), kClear) << "bound: " << c.mSecondBound;
  }
  // Writes have to be on again, or the triangle below would leave no colour. The back buffer is
  // still bound from the last round of the loop.
  d.SetBlendState(nullptr, zero, 0xFFFFFFFF);
  DrawTriangle({-1, 1, 0.5f, 0, 1, 0.5f, -1, 0, 0.5f}, kRedColour);
  EXPECT_EQ(PixelAt(2, 2), kRed) << "draws after a clear of another texture reach the bound target";
}

TEST_F(GfxDeviceTest, AStreamBufferFeedsDrawsThroughItsLastingPointer)
{
  GfxDevice& d = Device();
  GfxPtr<GfxBuffer> stream;
  ASSERT_EQ(d.CreateBuffer({sizeof(float) * 9, eUsageStream, eBindVertexBuffer}, nullptr, stream), 0);
  auto* points = static_cast<float*>(d.StreamData(*stream));
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(d.StreamData(*mConstants), nullptr) << "only stream buffers stay mapped";
  // Both other ways of writing are refused for a stream buffer, a plain write and a discarding
  // map.
  EXPECT_LT(d.WriteBuffer(*stream, points, sizeof(float) * 9), 0) << "stream buffers are written through the pointer";
  EXPECT_EQ(d.MapDiscard(*stream), nullptr);

  ASSERT_EQ(d.WriteBuffer(*mConstants, kRedColour, 16), 0);
  d.SetVertexBuffer(0, stream.get(), 12, 0);
  const float topLeft[9] = {-1, 1, 0.5f, 0, 1, 0.5f, -1, 0, 0.5f};
  std::memcpy(points, topLeft, sizeof(topLeft));
  d.Draw(3, 0);
  GfxPtr<GfxFence> drawn;
  d.InsertFence(drawn);
  ASSERT_TRUE(drawn);
  // The draw may still be reading the vertices when Draw returns. Waiting for the fence behind it
  // makes sure they are read before they are overwritten; without that the first triangle could
  // take the new points.
  d.WaitFence(*drawn);
  EXPECT_TRUE(d.FencePassed(*drawn));
  // The same bytes again, for the next draw only.
  const float bottomRight[9] = {1, 0, 0.5f, 1, -1, 0.5f, 0, -1, 0.5f};
  std::memcpy(points, bottomRight, sizeof(bottomRight));
  // No call tells the device of the new bytes: writing through the pointer before the draw is
  // enough.
  d.Draw(3, 0);
  std::vector<uint8_t> pixels = mGfx.ReadBackBuffer();
  EXPECT_EQ(mGfx.Pixel(pixels, 2, 2), kRed);
  EXPECT_EQ(mGfx.Pixel(pixels, 61, 61), kRed);
  EXPECT_EQ(mGfx.Pixel(pixels, 32, 32), kClear);
}

TEST_F(GfxDeviceTest, ObjectsOutlivingTheDeviceAreFreedWithoutIt)
{
  GfxPtr<GfxBuffer> buffer = std::move(mConstants);
  GfxPtr<GfxShader> shader = std::move(mColour);
  GfxPtr<GfxBuffer> stream;
  ASSERT_EQ(Device().CreateBuffer({64, eUsageStream, eBindVertexBuffer}, nullptr, stream), 0);
  GfxPtr<GfxFence> fence;
  Device().InsertFence(fence);
  // Checked here because TearDown skips its check once the device is gone.
  EXPECT_EQ(Device().ErrorCount(), 0u);
  // Destroys the device while buffers, a shader and a fence are still held. Releasing them
  // afterwards, as the fixture does with its own remaining objects, must not need it.
  mGfx.DevicePointer().reset();
  buffer.reset();
  shader.reset();
  stream.reset();
  fence.reset();
}
