#pragma once
// Transparent surfaces without sorting: the frame's transparent draws add their weighted,
// premultiplied colour into a half-float accumulation target and multiply their coverage into a
// revealage target; the composite then lays the average colour over the back buffer by the
// coverage they left. Per transparency pass: ClearTargets, BeginPass, the draws, Composite.
// Exists only while order-independent transparency is on (Graphics::mOitEnabled); made at each
// game start with the back buffer's size and sample count, its device objects released when it
// goes. One global instance (gOITRenderer), owned by the sky scene. Main thread.

#include "Client/Render/ConstantBuffer.h"
#include "Client/Render/RenderTexture.h"
#include "Client/Render/ScreenQuadBatch.h"
#include "Platform/Gfx/GfxDescs.h"
#include "Platform/Gfx/GfxResource.h"
#include "Shared/Foundation/Matrix.h"

#include <cstdint>

class CompiledShader;
struct InputLayoutEntry;
class VertexBufferPool;

class OITRenderer
{
public:
  // Where the transparent draws' pixel shaders write, and where the composite reads.
  static constexpr uint32_t kAccumulationTarget = 0;
  static constexpr uint32_t kRevealageTarget = 1;
  static constexpr int32_t kAccumulationFormat = eGfxFormatR16G16B16A16Float;
  static constexpr int32_t kRevealageFormat = eGfxFormatR16Float;

  // The blending of the transparent draws: colour and weight add up in the accumulation target;
  // the revealage target is multiplied by one minus each draw's coverage.
  static GfxBlendDesc AccumulationBlend();

  // The composite quad over the whole 1920 x 1080 GUI space, in a batch of the pool, which must
  // outlive the renderer.
  explicit OITRenderer(VertexBufferPool& pool);
  OITRenderer(const OITRenderer&) = delete;
  OITRenderer& operator=(const OITRenderer&) = delete;

  // With the device: both targets at that size and sample count, the accumulation blend, the
  // composite shaders and the matrix constants. 0, or the first failure's negative result (-1
  // for a missing shader).
  int Initialize(uint32_t width, uint32_t height, uint32_t samples);
  // Accumulation to (0, 0, 0, 0), revealage to 1; nothing when no pass drew since the last clear.
  void ClearTargets();
  // Binds both targets with the scene depth (tested, not written) for the transparent draws.
  void BeginPass();
  // Blends the pass's result over the back buffer with premultiplied alpha and binds the back
  // buffer again; after a pass without draws only the latter. 0, or the matrix upload's negative
  // result, in which case nothing is drawn.
  int Composite();

  const RenderTexture& Accumulation() const { return mAccumulation; }
  const RenderTexture& Revealage() const { return mRevealage; }
  const ScreenQuadBatch& Quad() const { return mQuad; }

private:
  int InitShaders(uint32_t samples);

  RenderTexture mAccumulation;
  RenderTexture mRevealage;
  GfxPtr<GfxBlendState> mAccumulationBlend;
  CompiledShader* mVertexShader = nullptr;
  CompiledShader* mPixelShader = nullptr;
  InputLayoutEntry* mLayout = nullptr;
  ScreenQuadBatch mQuad;
  uint32_t mQuadIndex = 0;
  ConstantBuffer<Matrix> mMatrix;
  uint64_t mDrawsBeforePass = 0; // the device's draw count when the pass began
  bool mTargetsClear = false;    // nothing drawn into the targets since their last clear
};

// The transparency renderer of the running game; null while transparency is off or no game runs.
extern OITRenderer* gOITRenderer;
