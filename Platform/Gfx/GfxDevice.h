#pragma once
// The graphics device of a program: the driver, the immediate drawing context and the swap chain
// on the program's window, with the Direct3D-style binding model the renderer is written in.
// Bindings (shaders, layouts, buffers, constant blocks, textures, samplers, fixed-function
// states, targets, viewport) are only recorded by the Set calls and reach the driver at the next
// draw or clear, so the renderer may rebind freely.
//
// Conventions the renderer relies on:
// - Clip space depth runs from 0 to 1; texel row 0 of every texture and target is the image's
//   top, and a viewport's y counts from the top. Front faces are clockwise on the screen.
// - Constant slot s of the vertex stage is uniform-block binding s, of the pixel stage 14 + s;
//   blocks are std140 with row vectors (v * M): matrices are written transposed.
// - A shader's sampler named "t2_s1" reads texture slot 2 through sampler slot 1 of its stage;
//   "t2_s1_level" the same for lookups at levels the shader names (textureLod, texelFetch), where
//   the sampler's anisotropy does not apply; one named "t2" reads texture slot 2 with the
//   texture's own sampling (texelFetch).
// - With no pixel shader bound a draw writes depth only.
// - The back buffer is an off-screen sRGB target that Present shows on the window.
//
// Threads: everything on the main thread that created the device, except CompileShader,
// ShaderBinary, LoadShaderBinary and ShaderInputs, which a worker may call while it holds a
// WorkerContext.

#include "Platform/Gfx/GfxDescs.h"
#include "Platform/Gfx/GfxResource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class NativeWindow;

class GfxDevice
{
public:
  static constexpr int kConstantSlots = 14;
  static constexpr int kTextureSlots = 16;
  static constexpr int kSamplerSlots = 16;
  static constexpr int kVertexBufferSlots = 4;
  static constexpr int kColorTargets = 8;

  // Devices made after this call report at most this feature level (0: no limit), so the older
  // branches of the renderer can be run on any driver.
  static void LimitFeatureLevel(int level);

  // Creates the driver context on the window (which must have been made for OpenGL) and reads
  // what the machine offers. 0, or a negative code with a log line naming what is missing.
  static int Create(NativeWindow& window, std::unique_ptr<GfxDevice>& device);
  // Waits for the worker contexts to be handed back and releases every driver object.
  ~GfxDevice();
  GfxDevice(const GfxDevice&) = delete;
  GfxDevice& operator=(const GfxDevice&) = delete;

  int FeatureLevel() const;
  const GfxAdapterDesc& Adapter() const;
  // Memory the system could give the program now, in bytes (0 when it cannot tell).
  static uint64_t AvailableSystemMemory();
  // The window's drawable size in pixels.
  void DrawableSize(int& width, int& height) const;
  bool SupportsSamples(int32_t format, uint32_t samples) const;
  uint32_t MaxAnisotropy() const;
  // The largest width or height of a 2-D texture the driver makes.
  uint32_t MaxTextureSize() const;

  // The back buffer (a render target of the given size, format and sample count) and its
  // presentation. Present shows the back buffer on the window, waiting for syncInterval
  // vertical blanks (0: none).
  int CreateSwapChain(const GfxSwapChainDesc& desc);
  GfxTexture* BackBuffer() const;
  int Present(int syncInterval);

  int CreateBuffer(const GfxBufferDesc& desc, const void* initialData, GfxPtr<GfxBuffer>& buffer);
  int CreateTexture(const GfxTextureDesc& desc, GfxPtr<GfxTexture>& texture);
  int CreateSampler(const GfxSamplerDesc& desc, GfxPtr<GfxSampler>& sampler);
  int CreateRasterState(const GfxRasterDesc& desc, GfxPtr<GfxRasterState>& state);
  int CreateDepthState(const GfxDepthStencilDesc& desc, GfxPtr<GfxDepthState>& state);
  int CreateBlendState(const GfxBlendDesc& desc, GfxPtr<GfxBlendState>& state);
  // A vertex layout; the elements name the shader inputs by location.
  int CreateInputLayout(std::span<const GfxInputElement> elements, GfxPtr<GfxInputLayout>& layout);

  // Replaces the buffer's contents with `bytes` bytes (at most its size) from data, as a
  // write-discard map would.
  int WriteBuffer(GfxBuffer& buffer, const void* data, size_t bytes);
  // Write-discard map of a dynamic buffer: the old contents are gone; null on failure.
  void* MapDiscard(GfxBuffer& buffer);
  void Unmap(GfxBuffer& buffer);
  // The write pointer of a stream buffer, valid while the buffer lives (null for other usages).
  // Bytes written there reach every command issued after the write, with no map or flush; the
  // device reads them when it runs the command, so the writer fences what it draws and rewrites
  // no byte before the fence of the last draw that reads it has passed.
  void* StreamData(GfxBuffer& buffer) const;

  // A fence after every command issued so far. Should the driver refuse one, this waits until
  // the device has run all of them and leaves `fence` empty: there is nothing left to wait for.
  void InsertFence(GfxPtr<GfxFence>& fence);
  // Whether the device has run every command before the fence, without waiting.
  bool FencePassed(GfxFence& fence);
  // Blocks until the device has run every command before the fence.
  void WaitFence(GfxFence& fence);
  // Fills subresource mip + slice x mip levels (volume textures: mip) from rows rowPitch bytes
  // apart (rows of 4 x 4 blocks for block-compressed formats) and slices depthPitch bytes apart.
  // data holds `bytes` bytes; a subresource the data does not cover is refused.
  int UpdateTexture(GfxTexture& texture, uint32_t subresource, const void* data, size_t bytes, uint32_t rowPitch,
                    uint32_t depthPitch);

  // Shaders: GLSL 4.50 sources with a main function. A refused source gives a negative code and
  // the compiler's text in errors.
  int CompileShader(GfxStage stage, const std::string& source, GfxPtr<GfxShader>& shader, std::string& errors);
  // The driver's binary of a shader, with its format, or empty when the driver keeps none.
  void ShaderBinary(const GfxShader& shader, std::vector<uint8_t>& bytes) const;
  // A shader from ShaderBinary's bytes; negative when the driver refuses them (other driver,
  // other version): the caller compiles the source again.
  int LoadShaderBinary(GfxStage stage, std::span<const uint8_t> bytes, GfxPtr<GfxShader>& shader);
  // A vertex shader's inputs in location order. Negative, with a log line, when dense locations
  // have gaps (an unused input the driver dropped would shift every later offset).
  int ShaderInputs(const GfxShader& shader, std::vector<GfxShaderInput>& inputs, GfxInputLocations locations) const;

  // Devices made after this call keep at most this many worker contexts (a negative count: no
  // limit), so what callers do without them can be run on any driver.
  static void LimitWorkerContexts(int count);
  // Contexts for compiling on worker threads. Reserve (main thread) makes sure that many exist;
  // a WorkerContext makes one current on its thread until it goes away, waiting while all are
  // in use. Invalid when none exist or the device is shutting down.
  void ReserveWorkerContexts(unsigned count);
  class WorkerContext
  {
  public:
    explicit WorkerContext(GfxDevice& device);
    // Finishes the thread's driver work, then hands the context back.
    ~WorkerContext();
    WorkerContext(const WorkerContext&) = delete;
    WorkerContext& operator=(const WorkerContext&) = delete;
    bool IsValid() const { return mContext != nullptr; }

  private:
    GfxDevice& mDevice;
    void* mContext = nullptr;
  };

  // Driver calls made outside the layer (plain OpenGL beside it) leave its record of the driver
  // state wrong: this puts the driver back into the layer's starting state, and the next draw
  // sends every binding again.
  void ResetState();

  // Bindings, recorded until the next draw or clear.
  void SetVertexShader(GfxShader* shader);
  void SetPixelShader(GfxShader* shader);
  void SetInputLayout(GfxInputLayout* layout);
  void SetVertexBuffer(uint32_t slot, GfxBuffer* buffer, uint32_t stride, uint32_t offset);
  // 32-bit indices starting `offset` bytes into the buffer.
  void SetIndexBuffer(GfxBuffer* buffer, uint32_t offset);
  void SetTopology(GfxTopology topology);
  void SetConstantBuffer(GfxStage stage, uint32_t slot, GfxBuffer* buffer);
  void SetTexture(GfxStage stage, uint32_t slot, GfxTexture* texture);
  void SetSampler(GfxStage stage, uint32_t slot, GfxSampler* sampler);
  void SetRasterState(GfxRasterState* state);
  void SetDepthState(GfxDepthState* state, uint32_t stencilReference);
  void SetBlendState(GfxBlendState* state, const float blendFactor[4], uint32_t sampleMask);
  // Colour targets 0 .. count - 1 and the depth target (either may be absent).
  void SetRenderTargets(std::span<GfxTexture* const> colors, GfxTexture* depth);
  void SetViewport(const GfxViewport& viewport);

  // Clears a whole target, whatever the bound masks and states.
  void ClearRenderTarget(GfxTexture& target, const float color[4]);
  void ClearDepth(GfxTexture& target, float depth);

  void Draw(uint32_t vertexCount, uint32_t startVertex);
  void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex);
  void DrawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex, int32_t baseVertex,
                            uint32_t startInstance);

  // The target's pixels as 8-bit RGBA rows, row 0 the top (colour targets of 8-bit formats).
  int ReadPixels(GfxTexture& target, std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height);
  // A single-sampled texture of four 32-bit float channels as rows of four floats a texel, row 0
  // the top; eGfxUnsupported for any other texture.
  int ReadFloatTexels(GfxTexture& texture, std::vector<float>& rgba, uint32_t& width, uint32_t& height);

  // Draw calls issued and driver errors reported since the device was made.
  uint64_t DrawCount() const;
  uint32_t ErrorCount() const;

  struct Internals;

private:
  explicit GfxDevice(std::unique_ptr<Internals> internals);

  std::unique_ptr<Internals> mInternals;

  friend struct GfxRelease;
};
