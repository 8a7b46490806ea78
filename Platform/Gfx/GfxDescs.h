#pragma once
// What the graphics layer's objects are made from: descriptions of buffers, textures, samplers,
// fixed-function states and vertex inputs, and what the device reports of the machine. Their
// enumerator values are those of the game's original Direct3D tables, so the renderer's tables
// read as the game defines them. Plain values: any thread.

#include "Platform/Gfx/GfxFormat.h"

#include <cstdint>
#include <string>
#include <vector>

enum GfxStage
{
  eVertexStage = 0,
  ePixelStage = 1,
};

// Direct3D feature levels; the layer reports the highest its driver reaches.
enum GfxFeatureLevel
{
  eFeatureLevel9_1 = 0x9100,
  eFeatureLevel10_0 = 0xa000,
  eFeatureLevel10_1 = 0xa100,
  eFeatureLevel11_0 = 0xb000,
};

enum GfxUsage
{
  eUsageDefault = 0,   // written by the graphics device, or once at creation
  eUsageImmutable = 1, // contents given at creation, never changed
  eUsageDynamic = 2,   // rewritten by the program, at most once a draw
  eUsageStream = 3,    // written by the program through a pointer that lasts as long as the buffer
};

enum GfxBindFlag : uint32_t
{
  eBindVertexBuffer = 0x1,
  eBindIndexBuffer = 0x2,
  eBindConstantBuffer = 0x4,
  eBindShaderResource = 0x8,
  eBindRenderTarget = 0x20,
  eBindDepthStencil = 0x40,
};

struct GfxBufferDesc
{
  uint32_t mByteWidth = 0;
  GfxUsage mUsage = eUsageDefault;
  uint32_t mBindFlags = 0;
};

enum GfxTextureKind
{
  eTexture2D = 0,      // array size 1; read as a plain 2-D texture
  eTexture2DArray = 1, // any array size; read as an array
  eTextureCube = 2,    // array size 6
  eTexture3D = 3,
};

struct GfxTextureDesc
{
  GfxTextureKind mKind = eTexture2D;
  uint32_t mWidth = 0;
  uint32_t mHeight = 0;
  uint32_t mDepth = 1;     // volume textures
  uint32_t mArraySize = 1; // 2-D arrays and cube maps
  uint32_t mMipLevels = 1;
  int32_t mFormat = eGfxFormatUnknown; // storage format; typeless depth formats with eBindDepthStencil
  uint32_t mSamples = 1;
  uint32_t mBindFlags = eBindShaderResource;
};

enum GfxFilter
{
  eFilterMinMagMipPoint = 0x0,
  eFilterMinMagLinearMipPoint = 0x14,
  eFilterMinMagMipLinear = 0x15,
  eFilterAnisotropic = 0x55,
  eFilterComparisonMinMagLinearMipPoint = 0x94,
  eFilterComparisonMinMagMipLinear = 0x95,
};

enum GfxAddress
{
  eAddressWrap = 1,
  eAddressMirror = 2,
  eAddressClamp = 3,
  eAddressBorder = 4,
};

enum GfxComparison
{
  eCompareNever = 1,
  eCompareLess = 2,
  eCompareEqual = 3,
  eCompareLessEqual = 4,
  eCompareGreater = 5,
  eCompareNotEqual = 6,
  eCompareGreaterEqual = 7,
  eCompareAlways = 8,
};

struct GfxSamplerDesc
{
  GfxFilter mFilter = eFilterMinMagMipLinear;
  GfxAddress mAddressU = eAddressClamp;
  GfxAddress mAddressV = eAddressClamp;
  GfxAddress mAddressW = eAddressClamp;
  float mMipLodBias = 0.0f;
  uint32_t mMaxAnisotropy = 1;
  GfxComparison mComparison = eCompareNever; // used by the comparison filters only
  float mBorderColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float mMinLod = 0.0f;
  float mMaxLod = 3.402823466e+38f;
};

enum GfxFill
{
  eFillWireframe = 2,
  eFillSolid = 3,
};

enum GfxCull
{
  eCullNone = 1,
  eCullFront = 2,
  eCullBack = 3,
};

struct GfxRasterDesc
{
  GfxFill mFill = eFillSolid;
  GfxCull mCull = eCullBack;
  bool mFrontCounterClockwise = false; // front faces are clockwise on the screen
  int32_t mDepthBias = 0;
  float mDepthBiasClamp = 0.0f;
  float mSlopeScaledDepthBias = 0.0f;
  bool mDepthClip = true;
  bool mScissor = false;
  bool mMultisample = false;
  bool mAntialiasedLines = false;
};

enum GfxStencilOp
{
  eStencilKeep = 1,
  eStencilZero = 2,
  eStencilReplace = 3,
  eStencilIncrementSaturate = 4,
  eStencilDecrementSaturate = 5,
  eStencilInvert = 6,
  eStencilIncrement = 7,
  eStencilDecrement = 8,
};

struct GfxStencilFace
{
  GfxStencilOp mFail = eStencilKeep;
  GfxStencilOp mDepthFail = eStencilKeep;
  GfxStencilOp mPass = eStencilKeep;
  GfxComparison mFunction = eCompareAlways;
};

struct GfxDepthStencilDesc
{
  bool mDepthEnable = true;
  bool mDepthWrite = true;
  GfxComparison mDepthFunction = eCompareLess;
  bool mStencilEnable = false;
  uint8_t mStencilReadMask = 0xFF;
  uint8_t mStencilWriteMask = 0xFF;
  GfxStencilFace mFront;
  GfxStencilFace mBack;
};

enum GfxBlend
{
  eBlendZero = 1,
  eBlendOne = 2,
  eBlendSrcColor = 3,
  eBlendInvSrcColor = 4,
  eBlendSrcAlpha = 5,
  eBlendInvSrcAlpha = 6,
  eBlendDestAlpha = 7,
  eBlendInvDestAlpha = 8,
  eBlendDestColor = 9,
  eBlendInvDestColor = 10,
  eBlendSrcAlphaSaturate = 11,
  eBlendFactor = 14,
  eBlendInvFactor = 15,
};

enum GfxBlendOp
{
  eBlendOpAdd = 1,
  eBlendOpSubtract = 2,
  eBlendOpReverseSubtract = 3,
  eBlendOpMin = 4,
  eBlendOpMax = 5,
};

struct GfxTargetBlendDesc
{
  bool mEnable = false;
  GfxBlend mSource = eBlendOne;
  GfxBlend mDest = eBlendZero;
  GfxBlendOp mOperation = eBlendOpAdd;
  GfxBlend mSourceAlpha = eBlendOne;
  GfxBlend mDestAlpha = eBlendZero;
  GfxBlendOp mOperationAlpha = eBlendOpAdd;
  uint8_t mWriteMask = 0xF; // bit 0 red, 1 green, 2 blue, 3 alpha
};

struct GfxBlendDesc
{
  static constexpr int kTargets = 8;
  bool mAlphaToCoverage = false;
  bool mIndependentBlend = false; // otherwise target 0's blend applies to every target
  GfxTargetBlendDesc mTargets[kTargets];
};

enum GfxTopology
{
  eTopologyPointList = 1,
  eTopologyLineList = 2,
  eTopologyLineStrip = 3,
  eTopologyTriangleList = 4,
  eTopologyTriangleStrip = 5,
};

// One element of a vertex layout: where a vertex-shader input finds its data.
struct GfxInputElement
{
  std::string mSemantic; // "POSITION", "COLOR", "TEXCOORD", ...
  uint32_t mSemanticIndex = 0;
  int32_t mFormat = eGfxFormatUnknown;
  uint32_t mSlot = 0;   // vertex-buffer slot
  uint32_t mOffset = 0; // bytes from the start of the vertex
  bool mPerInstance = false;
  uint32_t mStepRate = 0; // instances per element, for per-instance elements
  int32_t mLocation = 0;  // the shader input's location
};

enum GfxComponentType
{
  eComponentFloat = 0,
  eComponentUint = 1,
  eComponentSint = 2,
};

// Which locations a vertex shader's inputs may take. Dense: 0 to n - 1, as every shader declares
// the whole vertex it is fed; a missing location is an input the compiler dropped as unused, and
// every later offset would shift. Sparse: a shader that reads a few fields of vertices laid out
// for other shaders declares only those locations, each at the place its vertices keep it.
enum GfxInputLocations
{
  eInputLocationsDense = 0,
  eInputLocationsSparse = 1,
};

// One input of a vertex shader, as its code declares it. The GLSL name is the semantic followed
// by its index when that is not 0: "POSITION", "TEXCOORD1".
struct GfxShaderInput
{
  std::string mSemantic;
  uint32_t mSemanticIndex = 0;
  int32_t mLocation = 0;
  GfxComponentType mType = eComponentFloat;
  uint32_t mComponents = 0;
};

struct GfxViewport
{
  float mX = 0.0f; // left, in target pixels
  float mY = 0.0f; // top, in target pixels (row 0 is the image's top)
  float mWidth = 0.0f;
  float mHeight = 0.0f;
  float mMinDepth = 0.0f;
  float mMaxDepth = 1.0f;
};

struct GfxDisplayMode
{
  uint32_t mWidth = 0;
  uint32_t mHeight = 0;
  uint32_t mRefreshNumerator = 0;
  uint32_t mRefreshDenominator = 0;
};

// The one graphics adapter the layer drives and the display the window is on.
struct GfxAdapterDesc
{
  std::string mName;
  uint64_t mDedicatedVideoMemory = 0; // bytes; 0 when the driver does not tell
  uint64_t mSharedSystemMemory = 0;   // bytes
  std::vector<GfxDisplayMode> mModes;
};

struct GfxSwapChainDesc
{
  uint32_t mWidth = 0;
  uint32_t mHeight = 0;
  int32_t mFormat = eGfxFormatR8G8B8A8UnormSrgb;
  uint32_t mSamples = 1;
};
