/*
 * Drives OpenGL 4.5 through a context that SDL creates, and makes, fills, binds and releases the
 * objects the renderer draws with. Create opens the context and fills Internals, which the methods
 * share: the state object, the framebuffer cache, the worker contexts and the back buffer. The Set
 * methods hand bindings to the state object, and a draw goes ahead when its Apply succeeds.
 * Pictures are drawn into a back buffer texture, which Present copies to the window. Released
 * objects find the device through sDevice, so it must be set for as long as GL names can be
 * deleted.
 */
#include "Platform/Gfx/GfxDevice.h"

#include "Platform/Gfx/GfxDeviceInternals.h"
#include "Platform/Gfx/GlDebugOutput.h"
#include "Platform/Gfx/GlProgram.h"
#include "Platform/Window/NativeWindowInternals.h"
#include "Shared/Foundation/ErrorLog.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace
{
// The device whose context is current on the main thread; releases after it is gone free only
// their records.
GfxDevice* sDevice = nullptr;
// Zero means no limit. Create reads it once, so a change reaches the next device and not the one
// that exists.
int sFeatureLevelLimit = 0;
// Negative means no limit, because zero is a real limit here: no worker contexts at all.
int sWorkerContextLimit = -1;

// GLX_MESA_query_renderer's query of the renderer's memory, in MiB.
constexpr int kGlxRendererVideoMemory = 0x8187;
using QueryRendererInteger = int (*)(int attribute, unsigned int* value);

// Test-only: a whole number of MiB in VOSTREL_TEST_VIDEO_MEMORY_MB stands for the driver's figure,
// so the client's low-memory warning can be seen on any machine.
bool TestVideoMemoryBytes(uint64_t& bytes)
{
  const char* value = std::getenv("VOSTREL_TEST_VIDEO_MEMORY_MB");
  if (value == nullptr || *value == '\0')
    return false;
  char* end = nullptr;
  unsigned long long megabytes = std::strtoull(value, &end, 10);
  // Parsing stops at the first character that is no digit, so "512MB" is refused as a whole. The
  // bound also turns away "-1", which strtoull wraps to a huge number, and it keeps the shift
  // below within 64 bits: "4096" gives 4294967296 bytes.
  if (*end != '\0' || megabytes > (1ull << 24))
    return false;
  bytes = megabytes << 20;
  return true;
}

// Tries the test figure first, then the GLX query. Each way of not knowing ends in 0, which the
// adapter description defines as "the driver does not tell".
uint64_t QueryVideoMemoryBytes()
{
  if (uint64_t bytes = 0; TestVideoMemoryBytes(bytes))
    return bytes;
  // The query belongs to GLX, so it is asked only when SDL runs on X11. Under another video
  // driver, such as wayland, there is no GLX context for it to read.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0)
    return 0;
  auto query = reinterpret_cast<QueryRendererInteger>(SDL_GL_GetProcAddress("glXQueryCurrentRendererIntegerMESA"));
  unsigned int megabytes[1] = {0};
  if (query == nullptr || !query(kGlxRendererVideoMemory, megabytes))
    return 0;
  // Widened before the shift: 8192 MiB is 2 to the power of 33 bytes, which 32 bits cannot hold.
  return uint64_t(megabytes[0]) << 20;
}

// Needs the new context to be current, since glGetString and the memory query both ask the current
// one. When SDL cannot tell the window's display, the mode list stays empty.
void ReadAdapter(SDL_Window* window, GfxAdapterDesc& adapter)
{
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  adapter.mName = renderer ? renderer : "";
  adapter.mDedicatedVideoMemory = QueryVideoMemoryBytes();
  int display = SDL_GetWindowDisplayIndex(window);
  int count = display >= 0 ? SDL_GetNumDisplayModes(display) : 0;
  for (int i = 0; i < count; ++i)
  {
    SDL_DisplayMode mode{};
    // The refresh rate is kept as a fraction: 60 Hz is stored as 60/1, and a rate SDL does not
    // know as 0/0. Readers must check the denominator before dividing. A mode that SDL fails to
    // describe is skipped.
    if (SDL_GetDisplayMode(display, i, &mode) == 0)
      adapter.mModes.push_back({uint32_t(mode.w), uint32_t(mode.h), uint32_t(std::max(mode.refresh_rate, 0)),
                                mode.refresh_rate > 0 ? 1u : 0u});
  }
}

// The target is fixed when the texture is made, and it later decides which storage and upload
// calls fit. A cube map with more than 6 faces, such as 12, becomes a cube map array.
GLenum TextureTarget(const GfxTextureDesc& desc)
{
  switch (desc.mKind)
  {
  case eTexture2D:
    return desc.mSamples > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
  case eTexture2DArray:
    return desc.mSamples > 1 ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY : GL_TEXTURE_2D_ARRAY;
  case eTextureCube:
    return desc.mArraySize > 6 ? GL_TEXTURE_CUBE_MAP_ARRAY : GL_TEXTURE_CUBE_MAP;
  case eTexture3D:
    break;
  }
  return GL_TEXTURE_3D;
}

// Why a texture description cannot be made, or nullptr.
const char* CheckTextureDesc(const GfxTextureDesc& desc)
{
  // Depth counts only for volume textures, because the other kinds do not get smaller in that
  // direction from level to level.
  uint32_t largest = std::max({desc.mWidth, desc.mHeight, desc.mKind == eTexture3D ? desc.mDepth : 1u});
  if (desc.mWidth == 0 || desc.mHeight == 0 || desc.mDepth == 0 || desc.mArraySize == 0)
    return "has a zero size";
  // The bit width is the length of the full mip chain. A largest side of 100 has width 7, for the
  // levels 100, 50, 25, 12, 6, 3 and 1, so 8 levels are refused. The zero sizes must be ruled out
  // first.
  if (desc.mMipLevels == 0 || desc.mMipLevels > uint32_t(std::bit_width(largest)))
    return "has a mip count its size does not allow";
  if (desc.mSamples > 1 && (desc.mMipLevels != 1 || desc.mKind == eTexture3D || desc.mKind == eTextureCube))
    return "is multisampled but not a single-level 2-D texture";
  if ((desc.mKind == eTexture2D && desc.mArraySize != 1) || (desc.mKind == eTextureCube && desc.mArraySize % 6 != 0))
    return "has an array size its kind does not allow";
  return nullptr;
}

// Gives the texture storage whose size, format and level count cannot change afterwards.
// ReadPixels depends on this, as a texture view can only be made of such storage.
void AllocateStorage(const GfxTexture& texture)
{
  const GfxTextureDesc& d = texture.mDesc;
  GLenum internal = texture.mFormat->mInternal;
  GLsizei levels = GLsizei(d.mMipLevels);
  switch (texture.mTarget)
  {
  // For a cube map this one call allocates all six faces, so the array size is not passed.
  case GL_TEXTURE_2D:
  case GL_TEXTURE_CUBE_MAP:
    glTextureStorage2D(texture.mName, levels, internal, GLsizei(d.mWidth), GLsizei(d.mHeight));
    break;
  case GL_TEXTURE_2D_MULTISAMPLE:
    glTextureStorage2DMultisample(texture.mName, GLsizei(d.mSamples), internal, GLsizei(d.mWidth),
                                  GLsizei(d.mHeight), GL_TRUE);
    break;
  case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
    glTextureStorage3DMultisample(texture.mName, GLsizei(d.mSamples), internal, GLsizei(d.mWidth),
                                  GLsizei(d.mHeight), GLsizei(d.mArraySize), GL_TRUE);
    break;
  case GL_TEXTURE_3D:
    glTextureStorage3D(texture.mName, levels, internal, GLsizei(d.mWidth), GLsizei(d.mHeight), GLsizei(d.mDepth));
    break;
  // Cube map arrays come here too. GL counts their layers in faces, as mArraySize does, so 12 is
  // passed for two cubes.
  default: // arrays
    glTextureStorage3D(texture.mName, levels, internal, GLsizei(d.mWidth), GLsizei(d.mHeight),
                       GLsizei(d.mArraySize));
    break;
  }
}

// Forgets errors of earlier calls, so DriverResult judges only the calls made after it.
void ClearDriverErrors()
{
  // A loop, because the driver may hold several error flags at once and each call takes away just
  // one.
  while (glGetError() != GL_NO_ERROR)
  {
  }
}

// The driver's verdict on the calls since the last check.
int DriverResult()
{
  // The first error decides the result, and the rest are read only to empty the queue. Running out
  // of memory keeps its own code, while any other error becomes eGfxInvalidArgument. Call
  // ClearDriverErrors before the work, or an older error is blamed on it.
  GLenum error = glGetError();
  int result = eGfxOk;
  while (error != GL_NO_ERROR)
  {
    if (result == eGfxOk)
      result = error == GL_OUT_OF_MEMORY ? eGfxOutOfMemory : eGfxInvalidArgument;
    error = glGetError();
  }
  return result;
}

GLenum ToGlAddress(GfxAddress address)
{
  switch (address)
  {
  case eAddressWrap:
    return GL_REPEAT;
  case eAddressMirror:
    return GL_MIRRORED_REPEAT;
  case eAddressBorder:
    return GL_CLAMP_TO_BORDER;
  case eAddressClamp:
    break;
  }
  // Clamping also serves values outside the enumeration.
  return GL_CLAMP_TO_EDGE;
}

void SetSamplerFilter(GLuint sampler, GfxFilter filter, uint32_t anisotropy)
{
  GLenum minFilter = GL_LINEAR_MIPMAP_LINEAR;
  GLenum magFilter = GL_LINEAR;
  switch (filter)
  {
  case eFilterMinMagMipPoint:
    minFilter = GL_NEAREST_MIPMAP_NEAREST;
    magFilter = GL_NEAREST;
    break;
  case eFilterMinMagLinearMipPoint:
  case eFilterComparisonMinMagLinearMipPoint:
    minFilter = GL_LINEAR_MIPMAP_NEAREST;
    break;
  // The linear, anisotropic and linear comparison filters keep the trilinear settings from the top
  // of the function.
  default:
    break;
  }
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(magFilter));
  glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(filter == eFilterAnisotropic ? anisotropy : 1));
  // The filter alone turns depth comparison on. MakeSampler sets the comparison function for every
  // sampler, but GL ignores it while the mode is GL_NONE.
  bool comparison = filter == eFilterComparisonMinMagLinearMipPoint || filter == eFilterComparisonMinMagMipLinear;
  glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_MODE, comparison ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
}

GLenum ToGlComparisonFunction(GfxComparison comparison)
{
  static constexpr GLenum kFunctions[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL,
                                          GL_ALWAYS};
  // The enumeration starts at 1 and the table at 0: eCompareLessEqual is 4 and reads entry 3,
  // GL_LEQUAL. A value outside 1 to 8 compares as always true.
  int index = int(comparison) - 1;
  return index >= 0 && index < 8 ? kFunctions[index] : GL_ALWAYS;
}

// A copy of the data with rows and slices packed tight, as the driver reads it.
std::vector<uint8_t> PackRows(const uint8_t* data, uint64_t rowBytes, uint32_t rows, uint32_t slices,
                              uint32_t rowPitch, uint32_t depthPitch)
{
  // The caller must have checked that the source covers every row, as UpdateTexture does. With
  // rows of 12 bytes at a pitch of 16, row 2 is read from byte 32 and written to byte 24. Offsets
  // are computed in 64 bits so that large volumes do not wrap.
  std::vector<uint8_t> packed(size_t(rowBytes * rows * slices));
  for (uint32_t slice = 0; slice < slices; ++slice)
    for (uint32_t row = 0; row < rows; ++row)
      std::memcpy(&packed[size_t((uint64_t(slice) * rows + row) * rowBytes)],
                  data + uint64_t(slice) * depthPitch + uint64_t(row) * rowPitch, size_t(rowBytes));
  return packed;
}

// Whether the fence passed within `nanoseconds`. A failed wait finishes every command instead,
// which passes the fence too.
bool WaitSync(GLsync sync, GLbitfield flags, GLuint64 nanoseconds)
{
  // A wait that runs out of time returns false, so zero nanoseconds makes this a plain question
  // about the fence's present state.
  GLenum status = glClientWaitSync(sync, flags, nanoseconds);
  if (status != GL_WAIT_FAILED)
    return status == GL_ALREADY_SIGNALED || status == GL_CONDITION_SATISFIED;
  LOG_ERROR("Waiting for a fence failed; waiting for the device to finish its commands instead");
  glFinish();
  return true;
}

// One sampler object of the description, with that anisotropy.
GLuint MakeSampler(const GfxSamplerDesc& desc, uint32_t anisotropy)
{
  // The anisotropy is a parameter of its own, so that CreateSampler can make two samplers which
  // differ in nothing else.
  GLuint name = 0;
  glCreateSamplers(1, &name);
  SetSamplerFilter(name, desc.mFilter, anisotropy);
  glSamplerParameteri(name, GL_TEXTURE_COMPARE_FUNC, GLint(ToGlComparisonFunction(desc.mComparison)));
  glSamplerParameteri(name, GL_TEXTURE_WRAP_S, GLint(ToGlAddress(desc.mAddressU)));
  glSamplerParameteri(name, GL_TEXTURE_WRAP_T, GLint(ToGlAddress(desc.mAddressV)));
  glSamplerParameteri(name, GL_TEXTURE_WRAP_R, GLint(ToGlAddress(desc.mAddressW)));
  glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, desc.mMipLodBias);
  glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, desc.mMinLod);
  glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, desc.mMaxLod);
  glSamplerParameterfv(name, GL_TEXTURE_BORDER_COLOR, desc.mBorderColor);
  return name;
}

} // namespace

void GfxRelease::operator()(GfxBuffer* object) const
{
  if (sDevice)
  {
    // The state object is told while the record and its GL name still exist. GL may give a deleted
    // name to a new object, so a remembered binding must not outlive the old one.
    sDevice->mInternals->mState.Forget(object);
    glDeleteBuffers(1, &object->mName);
  }
  delete object;
}

void GfxRelease::operator()(GfxTexture* object) const
{
  if (sDevice)
  {
    sDevice->mInternals->mState.Forget(object);
    // Framebuffers are looked up by the textures attached to them, so the cache must also let go
    // of this texture before its name is deleted.
    sDevice->mInternals->mFramebuffers.Forget(object);
    glDeleteTextures(1, &object->mName);
  }
  delete object;
}

void GfxRelease::operator()(GfxSampler* object) const
{
  if (sDevice)
  {
    sDevice->mInternals->mState.Forget(object);
    // Without anisotropy both names are the same sampler object, which must then be deleted once.
    if (object->mLevelName != object->mName)
      glDeleteSamplers(1, &object->mLevelName);
    glDeleteSamplers(1, &object->mName);
  }
  delete object;
}

void GfxRelease::operator()(GfxShader* object) const
{
  if (sDevice)
  {
    sDevice->mInternals->mState.Forget(object);
    glDeleteProgram(object->mProgram);
  }
  delete object;
}

void GfxRelease::operator()(GfxInputLayout* object) const
{
  if (sDevice)
  {
    sDevice->mInternals->mState.Forget(object);
    glDeleteVertexArrays(1, &object->mVertexArray);
  }
  delete object;
}

// Raster, depth and blend states are descriptions without a GL object, so the state object's
// reference is all there is to clear before the record goes.
void GfxRelease::operator()(GfxRasterState* object) const
{
  if (sDevice)
    sDevice->mInternals->mState.Forget(object);
  delete object;
}

void GfxRelease::operator()(GfxDepthState* object) const
{
  if (sDevice)
    sDevice->mInternals->mState.Forget(object);
  delete object;
}

void GfxRelease::operator()(GfxBlendState* object) const
{
  if (sDevice)
    sDevice->mInternals->mState.Forget(object);
  delete object;
}

// Fences are not bound to the pipeline, so the state object has nothing to forget.
void GfxRelease::operator()(GfxFence* object) const
{
  if (sDevice)
    glDeleteSync(object->mSync);
  delete object;
}

// Call it before Create. Zero or less lifts the limit.
void GfxDevice::LimitFeatureLevel(int level)
{
  sFeatureLevelLimit = level;
}

// Call it before Create, which copies the value into the device; ReserveWorkerContexts then works
// from that copy.
void GfxDevice::LimitWorkerContexts(int count)
{
  sWorkerContextLimit = count;
}

// Opens the context, checks its version, then fills Internals and hands the finished device over.
// The early failures leave the caller's pointer as it was, and a context that turns out too old is
// deleted again.
int GfxDevice::Create(NativeWindow& window, std::unique_ptr<GfxDevice>& device)
{
  SDL_Window* sdlWindow = window.IsCreated() ? window.GetInternals().mWindow : nullptr;
  if (sdlWindow == nullptr)
  {
    LOG_ERROR("The graphics device needs an open window");
    return eGfxInvalidArgument;
  }
  // One device at a time, because releases find their device through the single sDevice pointer.
  if (sDevice != nullptr)
  {
    LOG_ERROR("A graphics device exists already");
    return eGfxFail;
  }
  // SDL reads these attributes when it creates the context, so they must be set before that call.
  // Sharing is switched off because this is the main context, with no other to share with.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  // SDL also makes the new context current on this thread, and the GL and epoxy calls below rely
  // on that.
  SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
  if (context == nullptr)
  {
    LOG_ERROR(std::string("OpenGL 4.5 core profile is not available: ") + SDL_GetError());
    return eGfxUnsupported;
  }
  // epoxy reports ten times the major version plus the minor one, so 4.5 is 45. The message below
  // splits the number the same way.
  if (epoxy_gl_version() < 45)
  {
    LOG_ERROR("OpenGL 4.5 core profile is not available: the driver offers " +
              std::to_string(epoxy_gl_version() / 10) + "." + std::to_string(epoxy_gl_version() % 10));
    SDL_GL_DeleteContext(context);
    return eGfxUnsupported;
  }
  GlDebugOutput::Install();

  auto internals = std::make_unique<Internals>();
  // The debug output's count goes on from one device to the next. Remembering where it stood lets
  // ErrorCount report this device's errors alone: 10 before and 12 now gives 2.
  internals->mErrorsBefore = GlDebugOutput::ErrorCount();
  internals->mWindow = sdlWindow;
  internals->mContext = context;
  // The limit can lower the reported level but not raise it: 0xa000 is reported as it is, while
  // 0xc000 becomes 0xb000.
  internals->mFeatureLevel = sFeatureLevelLimit > 0 ? std::min<int>(sFeatureLevelLimit, eFeatureLevel11_0)
                                                    : eFeatureLevel11_0;
  ReadAdapter(sdlWindow, internals->mAdapter);
  if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
      epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
  {
    // Starts at 1, so the value stays usable if the driver writes nothing. CreateSampler clamps
    // requests to this maximum.
    float maximum = 1.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
    internals->mMaxAnisotropy = uint32_t(std::max(maximum, 1.0f));
  }
  // A core profile context draws only with a vertex array bound. This empty one gives the state
  // object something to bind when no input layout is set.
  glCreateVertexArrays(1, &internals->mEmptyLayout.mVertexArray);
  internals->mState.Initialize(&internals->mEmptyLayout);
  internals->mWorkers.Initialize(sdlWindow, context);
  internals->mWorkerLimit = sWorkerContextLimit;
  device.reset(new GfxDevice(std::move(internals)));
  // Set once the device is complete. From here on, releasing an object also deletes its GL name.
  sDevice = device.get();
  return eGfxOk;
}

GfxDevice::GfxDevice(std::unique_ptr<Internals> internals)
    : mInternals(std::move(internals))
{
}

// The order matters: everything that owns GL names goes while the context is current and sDevice
// is set, and the context itself goes last.
GfxDevice::~GfxDevice()
{
  Internals& m = *mInternals;
  m.mWorkers.Close();
  // Released by hand before the state object and the framebuffer cache, because releasing a
  // texture calls Forget on both. Left to the destructor of Internals, these textures would find
  // sDevice empty and free only their records.
  m.mBackBuffer.reset();
  m.mResolved.reset();
  m.mState.Release();
  m.mFramebuffers.Release();
  glDeleteVertexArrays(1, &m.mEmptyLayout.mVertexArray);
  // Objects the program still holds may be released later. With the pointer cleared they make no
  // GL calls, as the context they belonged to is gone.
  sDevice = nullptr;
  SDL_GL_MakeCurrent(m.mWindow, nullptr);
  SDL_GL_DeleteContext(m.mContext);
}

int GfxDevice::FeatureLevel() const
{
  return mInternals->mFeatureLevel;
}

const GfxAdapterDesc& GfxDevice::Adapter() const
{
  return mInternals->mAdapter;
}

// Reads /proc/meminfo as groups of name, number and unit. MemAvailable stands near the top, ahead
// of the lines that have no unit, so the groups stay in step up to it. The figure is in units of
// 1024 bytes: 1000 gives 1024000. Returns 0 when the file or the entry cannot be read.
uint64_t GfxDevice::AvailableSystemMemory()
{
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  uint64_t kilobytes = 0;
  std::string unit;
  while (meminfo >> key >> kilobytes >> unit)
    if (key == "MemAvailable:")
      return kilobytes * 1024;
  return 0;
}

void GfxDevice::DrawableSize(int& width, int& height) const
{
  SDL_GL_GetDrawableSize(mInternals->mWindow, &width, &height);
}

// One sample is accepted for any format, even an unknown one. Above that, the format is looked up
// as a color format and the count must be in the driver's own list, since support for 8 samples
// does not prove support for 6.
bool GfxDevice::SupportsSamples(int32_t format, uint32_t samples) const
{
  if (samples <= 1)
    return true;
  const GlFormat* glFormat = FindGlFormat(format, false);
  if (glFormat == nullptr || glFormat->mCompressed)
    return false;
  GLint count = 0;
  // Asked in two steps: first how many counts there are, then the list itself, into an array of
  // that size.
  glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, glFormat->mInternal, GL_NUM_SAMPLE_COUNTS, 1, &count);
  std::vector<GLint> counts(size_t(std::max(count, 0)));
  if (!counts.empty())
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, glFormat->mInternal, GL_SAMPLES, count, counts.data());
  return std::find(counts.begin(), counts.end(), GLint(samples)) != counts.end();
}

uint32_t GfxDevice::MaxAnisotropy() const
{
  return mInternals->mMaxAnisotropy;
}

uint32_t GfxDevice::MaxTextureSize() const
{
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  return uint32_t(std::max(size, 0));
}

// Makes the texture the renderer draws into and, when it is multisampled, a single-sample partner
// of the same size and format for Present and ReadPixels to resolve into.
int GfxDevice::CreateSwapChain(const GfxSwapChainDesc& desc)
{
  Internals& m = *mInternals;
  GfxTextureDesc target;
  target.mWidth = desc.mWidth;
  target.mHeight = desc.mHeight;
  target.mFormat = desc.mFormat;
  target.mSamples = std::max(desc.mSamples, 1u);
  target.mBindFlags = eBindRenderTarget | eBindShaderResource;
  // Dropped first, because Present takes its mere existence as the sign to resolve. Going from 4
  // samples to 1 must not leave the old one behind.
  m.mResolved.reset();
  int result = CreateTexture(target, m.mBackBuffer);
  if (result == eGfxOk && target.mSamples > 1)
  {
    target.mSamples = 1;
    result = CreateTexture(target, m.mResolved);
  }
  return result;
}

GfxTexture* GfxDevice::BackBuffer() const
{
  return mInternals->mBackBuffer.get();
}

// Copies the back buffer to the window in up to two steps, resolve and then flip, and swaps. Fails
// when CreateSwapChain has not made a back buffer.
int GfxDevice::Present(int syncInterval)
{
  Internals& m = *mInternals;
  if (!m.mBackBuffer)
    return eGfxFail;
  // The driver is told only when the value changes. Any positive interval waits for one refresh,
  // so 2 acts like 1, though 2 is what gets remembered.
  if (syncInterval != m.mSwapInterval)
  {
    SDL_GL_SetSwapInterval(syncInterval > 0 ? 1 : 0);
    m.mSwapInterval = syncInterval;
  }
  GLint width = GLint(m.mBackBuffer->mDesc.mWidth);
  GLint height = GLint(m.mBackBuffer->mDesc.mHeight);
  GfxTexture* source = m.mBackBuffer.get();
  GLuint readFramebuffer = m.mFramebuffers.Find({&source, 1}, nullptr);
  // Blits, like clears, are cut off by the scissor test, so what the last draw left set must not
  // limit the copy. The -1 stands where a color target's index would go.
  m.mState.OpenMasksForClear(-1, false);
  // The back buffer's bytes are already sRGB-encoded: copied as they are, they show right.
  glDisable(GL_FRAMEBUFFER_SRGB);
  if (m.mResolved)
  {
    GfxTexture* resolved = m.mResolved.get();
    GLuint resolveFramebuffer = m.mFramebuffers.Find({&resolved, 1}, nullptr);
    // Resolving samples requires source and destination rectangles of equal size. Fitting the
    // picture to the window therefore has to wait for the second blit.
    glBlitNamedFramebuffer(readFramebuffer, resolveFramebuffer, 0, 0, width, height, 0, 0, width, height,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
    readFramebuffer = resolveFramebuffer;
  }
  int drawWidth = 0;
  int drawHeight = 0;
  SDL_GL_GetDrawableSize(m.mWindow, &drawWidth, &drawHeight);
  // Row 0 of the back buffer is the top of the picture; the window's row 0 is its bottom.
  GLenum filter = drawWidth == width && drawHeight == height ? GL_NEAREST : GL_LINEAR;
  // Framebuffer 0 is the window. The destination's vertical bounds are given in reverse, which
  // flips the picture: in a window 1080 pixels high, row 0 lands in row 1079.
  glBlitNamedFramebuffer(readFramebuffer, 0, 0, 0, width, height, 0, drawHeight, drawWidth, 0, GL_COLOR_BUFFER_BIT,
                         filter);
  // Switched back on because drawing to sRGB targets expects the encoding; Present needs it off
  // only for its own copies.
  glEnable(GL_FRAMEBUFFER_SRGB);
  SDL_GL_SwapWindow(m.mWindow);
  return eGfxOk;
}

// Picks the kind of storage from the usage, and that settles how the buffer may be written later:
// WriteBuffer and MapDiscard for dynamic ones, WriteBuffer for default ones, the lasting pointer
// for stream ones. An immutable buffer must come with its contents, as it cannot be filled
// afterwards.
int GfxDevice::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, GfxPtr<GfxBuffer>& buffer)
{
  if (desc.mByteWidth == 0 || (desc.mUsage == eUsageImmutable && initialData == nullptr))
    return eGfxInvalidArgument;
  ClearDriverErrors();
  auto made = std::make_unique<GfxBuffer>();
  made->mDesc = desc;
  // Counts upwards with each buffer, whereas GL may reuse the name of a deleted one. Two buffers
  // with the same name at different times can thus be told apart.
  made->mId = mInternals->mNextBufferId++;
  glCreateBuffers(1, &made->mName);
  switch (desc.mUsage)
  {
  case eUsageDynamic:
    // Mutable storage, so each rewrite can take fresh memory instead of waiting for draws.
    glNamedBufferData(made->mName, desc.mByteWidth, initialData, GL_DYNAMIC_DRAW);
    break;
  case eUsageImmutable:
    // With no flags the storage takes no later writes from the program.
    glNamedBufferStorage(made->mName, desc.mByteWidth, initialData, 0);
    break;
  case eUsageDefault:
    // This flag is what permits the glNamedBufferSubData call in WriteBuffer.
    glNamedBufferStorage(made->mName, desc.mByteWidth, initialData, GL_DYNAMIC_STORAGE_BIT);
    break;
  case eUsageStream:
  {
    // Coherent, so writes need no flush before the draws that follow them.
    constexpr GLbitfield kStreamAccess = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glNamedBufferStorage(made->mName, desc.mByteWidth, initialData, kStreamAccess);
    made->mStreamData = glMapNamedBufferRange(made->mName, 0, desc.mByteWidth, kStreamAccess);
    break;
  }
  }
  // Worked out here because the next line empties made.
  bool unmapped = desc.mUsage == eUsageStream && made->mStreamData == nullptr;
  // Handed over before the check, so that a failure is cleaned up by GfxRelease, which deletes the
  // GL name as well as the record. The caller's former buffer is gone by then: a driver failure
  // leaves the pointer empty, while refused arguments leave it untouched.
  buffer.reset(made.release());
  int result = DriverResult();
  if (result == eGfxOk && unmapped)
    result = eGfxFail;
  if (result != eGfxOk)
    buffer.reset();
  return result;
}

// Writes from the start of the buffer. For a dynamic buffer the old contents are given up in every
// case: writing 64 bytes of 256 leaves the other 192 undefined. A default buffer keeps the bytes
// that are not written. Immutable and stream buffers are refused.
int GfxDevice::WriteBuffer(GfxBuffer& buffer, const void* data, size_t bytes)
{
  if (bytes > buffer.mDesc.mByteWidth)
    return eGfxInvalidArgument;
  if (buffer.mDesc.mUsage == eUsageDynamic)
  {
    if (bytes == buffer.mDesc.mByteWidth)
    {
      // A full rewrite asks for new storage, so draws still reading the old bytes are not waited
      // for.
      glNamedBufferData(buffer.mName, GLsizeiptr(bytes), data, GL_DYNAMIC_DRAW);
      return eGfxOk;
    }
    glInvalidateBufferData(buffer.mName);
  }
  else if (buffer.mDesc.mUsage != eUsageDefault)
    return eGfxInvalidArgument;
  if (bytes > 0)
    glNamedBufferSubData(buffer.mName, 0, GLsizeiptr(bytes), data);
  return eGfxOk;
}

// The pointer covers the whole buffer, whose former contents are lost, so the caller must write
// everything that later draws will read. It is valid until Unmap, which has to come before those
// draws.
void* GfxDevice::MapDiscard(GfxBuffer& buffer)
{
  if (buffer.mDesc.mUsage != eUsageDynamic)
    return nullptr;
  return glMapNamedBufferRange(buffer.mName, 0, buffer.mDesc.mByteWidth,
                               GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
}

void GfxDevice::Unmap(GfxBuffer& buffer)
{
  glUnmapNamedBuffer(buffer.mName);
}

void* GfxDevice::StreamData(GfxBuffer& buffer) const
{
  return buffer.mStreamData;
}

// When no fence can be made, all commands are finished on the spot and the pointer stays empty. An
// empty fence therefore means that there is nothing left to wait for.
void GfxDevice::InsertFence(GfxPtr<GfxFence>& fence)
{
  fence.reset();
  GLsync sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  if (sync == nullptr)
  {
    LOG_ERROR("The driver made no fence; waiting for the device to finish its commands instead");
    glFinish();
    return;
  }
  fence.reset(new GfxFence{sync});
}

// Returns at once, as the wait is given zero time.
bool GfxDevice::FencePassed(GfxFence& fence)
{
  // Flushing sends the commands before the fence on their way, or it might never pass.
  return WaitSync(fence.mSync, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
}

void GfxDevice::WaitFence(GfxFence& fence)
{
  constexpr GLuint64 kOneSecond = 1'000'000'000;
  // Flushing once is enough, so the loop below waits without the flag, one second at a time and
  // for as long as it takes. A wait that fails ends the loop too, because WaitSync then finishes
  // the commands and returns true.
  if (WaitSync(fence.mSync, GL_SYNC_FLUSH_COMMANDS_BIT, kOneSecond))
    return;
  while (!WaitSync(fence.mSync, 0, kOneSecond))
  {
  }
}

int GfxDevice::CreateTexture(const GfxTextureDesc& desc, GfxPtr<GfxTexture>& texture)
{
  // The depth flag takes part in the lookup, since a typeless depth format needs a different GL
  // format when it is used as a depth target.
  const GlFormat* format = FindGlFormat(desc.mFormat, (desc.mBindFlags & eBindDepthStencil) != 0);
  // An unknown format is settled first, which also keeps the next test from reading through a null
  // format.
  const char* problem = format ? CheckTextureDesc(desc) : "has a format the graphics layer does not know";
  if (problem == nullptr && (desc.mBindFlags & eBindRenderTarget) != 0 && format->mCompressed)
    problem = "is a render target in a block-compressed format";
  if (problem != nullptr)
  {
    LOG_ERROR("Texture of " + std::to_string(desc.mWidth) + " x " + std::to_string(desc.mHeight) + " in format " +
              std::to_string(desc.mFormat) + " " + problem);
    return eGfxInvalidArgument;
  }
  ClearDriverErrors();
  auto made = std::make_unique<GfxTexture>();
  made->mDesc = desc;
  made->mFormat = format;
  made->mTarget = TextureTarget(desc);
  glCreateTextures(made->mTarget, 1, &made->mName);
  AllocateStorage(*made);
  // Passed on before the check for the same reason as in CreateBuffer: a failed texture then loses
  // its GL name too.
  texture.reset(made.release());
  int result = DriverResult();
  if (result != eGfxOk)
    texture.reset();
  return result;
}

// Replaces one whole mip level of one array slice or cube face, or of a whole volume. The data is
// checked against both pitches before the driver reads any of it.
int GfxDevice::UpdateTexture(GfxTexture& texture, uint32_t subresource, const void* data, size_t bytes,
                             uint32_t rowPitch, uint32_t depthPitch)
{
  const GfxTextureDesc& d = texture.mDesc;
  // Subresources count through the mip levels of one slice before moving to the next. With 5
  // levels, number 12 is level 2 of slice 2. The level count cannot be zero, as CreateTexture
  // refuses that.
  uint32_t mip = subresource % d.mMipLevels;
  uint32_t slice = subresource / d.mMipLevels;
  // A volume is a single slice here, and its depth is uploaded in one go.
  uint32_t slices = d.mKind == eTexture3D ? 1 : d.mArraySize;
  if (slice >= slices || d.mSamples > 1 || data == nullptr)
    return eGfxInvalidArgument;
  uint32_t width = MipExtent(d.mWidth, mip);
  uint32_t height = MipExtent(d.mHeight, mip);
  uint32_t depth = d.mKind == eTexture3D ? MipExtent(d.mDepth, mip) : 1;
  uint64_t rowBytes = FormatRowBytes(d.mFormat, width);
  uint32_t rows = FormatRowCount(d.mFormat, height);
  // The caller's depthPitch matters only when this level has more than one depth layer; otherwise
  // it may hold anything.
  uint64_t slicePitch = depth > 1 ? depthPitch : uint64_t(rowPitch) * rows;
  // The last row needs its own bytes but not the padding after them: 3 rows of 12 bytes at a pitch
  // of 16 need 2 * 16 + 12 = 44 bytes, not 48.
  uint64_t needed = (depth - 1) * slicePitch + uint64_t(rows - 1) * rowPitch + rowBytes;
  if (rowPitch < rowBytes || slicePitch < uint64_t(rowPitch) * rows || needed > bytes)
  {
    LOG_ERROR("Texture data of " + std::to_string(bytes) + " bytes does not cover mip level " + std::to_string(mip) +
              " (" + std::to_string(width) + " x " + std::to_string(height) + ")");
    return eGfxInvalidArgument;
  }
  const auto* source = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> packed;
  // Data without padding is uploaded straight from the caller's memory; the copy is made only when
  // there are gaps between rows or slices.
  if (rowPitch != rowBytes || slicePitch != rowBytes * rows)
  {
    packed = PackRows(source, rowBytes, rows, depth, rowPitch, uint32_t(slicePitch));
    source = packed.data();
  }
  const GlFormat& f = *texture.mFormat;
  GLsizei size = GLsizei(rowBytes * rows * depth);
  // Everything but a plain 2-D texture takes the 3-D calls. For a cube map these count the faces
  // as layers, so slice 3 is the face towards negative Y.
  bool layered = texture.mTarget != GL_TEXTURE_2D;
  GLint z = d.mKind == eTexture3D ? 0 : GLint(slice);
  GLsizei zCount = GLsizei(depth);
  if (f.mCompressed && layered)
    glCompressedTextureSubImage3D(texture.mName, GLint(mip), 0, 0, z, GLsizei(width), GLsizei(height), zCount,
                                  f.mInternal, size, source);
  else if (f.mCompressed)
    glCompressedTextureSubImage2D(texture.mName, GLint(mip), 0, 0, GLsizei(width), GLsizei(height), f.mInternal,
                                  size, source);
  else if (layered)
    glTextureSubImage3D(texture.mName, GLint(mip), 0, 0, z, GLsizei(width), GLsizei(height), zCount, f.mFormat,
                        f.mType, source);
  else
    glTextureSubImage2D(texture.mName, GLint(mip), 0, 0, GLsizei(width), GLsizei(height), f.mFormat, f.mType, source);
  return eGfxOk;
}

int GfxDevice::CreateSampler(const GfxSamplerDesc& desc, GfxPtr<GfxSampler>& sampler)
{
  ClearDriverErrors();
  auto made = std::make_unique<GfxSampler>();
  // A request for 16 on a driver that allows 8 gets 8, and 0 becomes 1, the value for no
  // anisotropy.
  uint32_t anisotropy = std::clamp<uint32_t>(desc.mMaxAnisotropy, 1, mInternals->mMaxAnisotropy);
  made->mName = MakeSampler(desc, anisotropy);
  // Lookups at a named level take no anisotropy; a software renderer still pays for it there.
  const bool anisotropic = desc.mFilter == eFilterAnisotropic && anisotropy > 1;
  // Otherwise both names refer to one sampler, which the release checks for before deleting.
  made->mLevelName = anisotropic ? MakeSampler(desc, 1) : made->mName;
  sampler.reset(made.release());
  return DriverResult();
}

// This and the next two only store the description. They make no GL call that could fail; the
// settings matter once the state object uses them.
int GfxDevice::CreateRasterState(const GfxRasterDesc& desc, GfxPtr<GfxRasterState>& state)
{
  state.reset(new GfxRasterState{desc});
  return eGfxOk;
}

int GfxDevice::CreateDepthState(const GfxDepthStencilDesc& desc, GfxPtr<GfxDepthState>& state)
{
  state.reset(new GfxDepthState{desc});
  return eGfxOk;
}

int GfxDevice::CreateBlendState(const GfxBlendDesc& desc, GfxPtr<GfxBlendState>& state)
{
  state.reset(new GfxBlendState{desc});
  return eGfxOk;
}

// Checks all elements before making anything, so a refused layout leaves the caller's old one in
// place. The vertex array holds formats and slots but no buffers, which lets one layout serve many
// of them.
int GfxDevice::CreateInputLayout(std::span<const GfxInputElement> elements, GfxPtr<GfxInputLayout>& layout)
{
  std::vector<GlVertexFormat> formats(elements.size());
  for (size_t i = 0; i < elements.size(); ++i)
    if (!FindGlVertexFormat(elements[i].mFormat, formats[i]) || elements[i].mSlot >= GfxInputLayout::kSlots ||
        elements[i].mLocation < 0)
    {
      LOG_ERROR("Vertex element " + elements[i].mSemantic + " has a format or slot no vertex layout can use");
      return eGfxInvalidArgument;
    }
  ClearDriverErrors();
  auto made = std::make_unique<GfxInputLayout>();
  glCreateVertexArrays(1, &made->mVertexArray);
  GLuint vao = made->mVertexArray;
  for (size_t i = 0; i < elements.size(); ++i)
  {
    const GfxInputElement& e = elements[i];
    const GlVertexFormat& f = formats[i];
    GLuint location = GLuint(e.mLocation);
    glEnableVertexArrayAttrib(vao, location);
    // Integer inputs need the call with the I. The other one would convert the numbers to float,
    // and an integer input in the shader would read wrong values.
    if (f.mInteger)
      glVertexArrayAttribIFormat(vao, location, f.mComponents, f.mType, e.mOffset);
    else
      glVertexArrayAttribFormat(vao, location, f.mComponents, f.mType, f.mNormalized ? GL_TRUE : GL_FALSE,
                                e.mOffset);
    // The binding number is the slot number, so a buffer set for a slot feeds every element that
    // names it.
    glVertexArrayAttribBinding(vao, location, e.mSlot);
    // GL keeps the step rate per slot and not per element, so per-instance elements in one slot
    // share it and the last one's rate holds. A rate of 0 is raised to 1, because a divisor of 0
    // would mean per vertex.
    if (e.mPerInstance)
      glVertexArrayBindingDivisor(vao, e.mSlot, std::max<uint32_t>(e.mStepRate, 1));
    // One bit for each slot in use: elements in slots 0 and 2 give 5.
    made->mSlotMask |= 1u << e.mSlot;
  }
  layout.reset(made.release());
  return DriverResult();
}

int GfxDevice::CompileShader(GfxStage stage, const std::string& source, GfxPtr<GfxShader>& shader,
                             std::string& errors)
{
  return GlProgram::Compile(stage, source, shader, errors);
}

void GfxDevice::ShaderBinary(const GfxShader& shader, std::vector<uint8_t>& bytes) const
{
  GlProgram::Binary(shader, bytes);
}

int GfxDevice::LoadShaderBinary(GfxStage stage, std::span<const uint8_t> bytes, GfxPtr<GfxShader>& shader)
{
  return GlProgram::LoadBinary(stage, bytes, shader);
}

int GfxDevice::ShaderInputs(const GfxShader& shader, std::vector<GfxShaderInput>& inputs,
                            GfxInputLocations locations) const
{
  return GlProgram::Inputs(shader, inputs, locations);
}

void GfxDevice::ReserveWorkerContexts(unsigned count)
{
  int limit = mInternals->mWorkerLimit;
  // The sign is tested before the conversion, as -1 would turn into a huge unsigned number. With a
  // limit of 2, a request for 6 reserves 2.
  mInternals->mWorkers.Reserve(limit < 0 ? count : std::min(count, unsigned(limit)));
}

// Borrows a context for the lifetime of this object and gives it back in the destructor, so the
// device must outlive it.
GfxDevice::WorkerContext::WorkerContext(GfxDevice& device)
    : mDevice(device)
    , mContext(device.mInternals->mWorkers.Borrow())
{
}

GfxDevice::WorkerContext::~WorkerContext()
{
  mDevice.mInternals->mWorkers.Return(static_cast<SDL_GLContext>(mContext));
}

void GfxDevice::ResetState()
{
  mInternals->mState.Reset();
}

// This and the setters below pass their arguments to the state object. Draws depend on its Apply
// to bring the driver in line, so the setters may be called in any order before a draw.
void GfxDevice::SetVertexShader(GfxShader* shader)
{
  mInternals->mState.SetVertexShader(shader);
}

void GfxDevice::SetPixelShader(GfxShader* shader)
{
  mInternals->mState.SetPixelShader(shader);
}

void GfxDevice::SetInputLayout(GfxInputLayout* layout)
{
  mInternals->mState.SetInputLayout(layout);
}

void GfxDevice::SetVertexBuffer(uint32_t slot, GfxBuffer* buffer, uint32_t stride, uint32_t offset)
{
  mInternals->mState.SetVertexBuffer(slot, buffer, stride, offset);
}

void GfxDevice::SetIndexBuffer(GfxBuffer* buffer, uint32_t offset)
{
  mInternals->mState.SetIndexBuffer(buffer, offset);
}

void GfxDevice::SetTopology(GfxTopology topology)
{
  mInternals->mState.SetTopology(topology);
}

void GfxDevice::SetConstantBuffer(GfxStage stage, uint32_t slot, GfxBuffer* buffer)
{
  mInternals->mState.SetConstantBuffer(stage, slot, buffer);
}

void GfxDevice::SetTexture(GfxStage stage, uint32_t slot, GfxTexture* texture)
{
  mInternals->mState.SetTexture(stage, slot, texture);
}

void GfxDevice::SetSampler(GfxStage stage, uint32_t slot, GfxSampler* sampler)
{
  mInternals->mState.SetSampler(stage, slot, sampler);
}

void GfxDevice::SetRasterState(GfxRasterState* state)
{
  mInternals->mState.SetRasterState(state);
}

void GfxDevice::SetDepthState(GfxDepthState* state, uint32_t stencilReference)
{
  mInternals->mState.SetDepthState(state, stencilReference);
}

void GfxDevice::SetBlendState(GfxBlendState* state, const float blendFactor[4], uint32_t sampleMask)
{
  mInternals->mState.SetBlendState(state, blendFactor, sampleMask);
}

void GfxDevice::SetRenderTargets(std::span<GfxTexture* const> colors, GfxTexture* depth)
{
  mInternals->mState.SetRenderTargets(colors, depth);
}

void GfxDevice::SetViewport(const GfxViewport& viewport)
{
  mInternals->mState.SetViewport(viewport);
}

// The target need not be among the current render targets: the state object arranges for it to be
// bound and returns its color index. A negative index means it could not, and nothing is cleared.
void GfxDevice::ClearRenderTarget(GfxTexture& target, const float color[4])
{
  Internals& m = *mInternals;
  int index = m.mState.BindClearTarget(m.mFramebuffers, target, false);
  if (index < 0)
    return;
  // Write masks and the scissor test limit clears as well as draws, so without this a clear could
  // miss channels or parts of the target.
  m.mState.OpenMasksForClear(index, false);
  glClearBufferfv(GL_COLOR, index, color);
}

void GfxDevice::ClearDepth(GfxTexture& target, float depth)
{
  Internals& m = *mInternals;
  if (m.mState.BindClearTarget(m.mFramebuffers, target, true) < 0)
    return;
  m.mState.OpenMasksForClear(-1, true);
  // GL requires index 0 for depth. Stencil values are left alone.
  glClearBufferfv(GL_DEPTH, 0, &depth);
}

void GfxDevice::Draw(uint32_t vertexCount, uint32_t startVertex)
{
  Internals& m = *mInternals;
  // An empty draw returns before Apply, so it costs no state changes. Draws that are skipped are
  // not counted either.
  if (vertexCount == 0 || !m.mState.Apply(m.mFramebuffers))
    return;
  glDrawArrays(m.mState.Topology(), GLint(startVertex), GLsizei(vertexCount));
  ++m.mDraws;
}

void GfxDevice::DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex)
{
  DrawIndexedInstanced(indexCount, 1, startIndex, baseVertex, 0);
}

void GfxDevice::DrawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex,
                                     int32_t baseVertex, uint32_t startInstance)
{
  Internals& m = *mInternals;
  // Apply comes last, so that no state is sent to the driver for a draw that cannot happen.
  if (indexCount == 0 || instanceCount == 0 || !m.mState.HasIndexBuffer() || !m.mState.Apply(m.mFramebuffers))
    return;
  // Indices are 32 bits wide and GL wants a byte offset, passed as a pointer: a buffer offset of
  // 256 and a start index of 10 give 296.
  auto offset = reinterpret_cast<const void*>(uintptr_t(m.mState.IndexOffset()) + uintptr_t(startIndex) * 4);
  // The plain call covers one instance starting at 0. A later first instance needs the other call
  // even for a single one, since it shifts where per-instance data is read.
  if (instanceCount == 1 && startInstance == 0)
    glDrawElementsBaseVertex(m.mState.Topology(), GLsizei(indexCount), GL_UNSIGNED_INT, offset, baseVertex);
  else
    glDrawElementsInstancedBaseVertexBaseInstance(m.mState.Topology(), GLsizei(indexCount), GL_UNSIGNED_INT, offset,
                                                  GLsizei(instanceCount), baseVertex, startInstance);
  ++m.mDraws;
}

// Returns level 0 as four bytes a pixel. A multisampled back buffer is resolved into its partner
// first, with the same equal-sized blit as in Present; other multisampled targets are refused, as
// are formats other than RGBA8 and its sRGB form. A refusal leaves the outputs untouched.
int GfxDevice::ReadPixels(GfxTexture& target, std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height)
{
  Internals& m = *mInternals;
  GfxTexture* source = &target;
  if (source == m.mBackBuffer.get() && m.mResolved)
  {
    GfxTexture* resolved = m.mResolved.get();
    GLuint from = m.mFramebuffers.Find({&source, 1}, nullptr);
    GLuint to = m.mFramebuffers.Find({&resolved, 1}, nullptr);
    m.mState.OpenMasksForClear(-1, false);
    glBlitNamedFramebuffer(from, to, 0, 0, GLint(target.mDesc.mWidth), GLint(target.mDesc.mHeight), 0, 0,
                           GLint(target.mDesc.mWidth), GLint(target.mDesc.mHeight), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    source = resolved;
  }
  GLenum internal = source->mFormat->mInternal;
  if (source->mDesc.mSamples > 1 || (internal != GL_RGBA8 && internal != GL_SRGB8_ALPHA8))
    return eGfxUnsupported;
  width = source->mDesc.mWidth;
  height = source->mDesc.mHeight;
  rgba.resize(size_t(width) * height * 4);
  ClearDriverErrors();
  // Read the stored bytes as they are: an RGBA8 view of sRGB storage is not decoded.
  GLuint view = 0;
  // glGenTextures and not glCreateTextures, because glTextureView wants a name that has not been
  // given a target yet.
  glGenTextures(1, &view);
  glTextureView(view, GL_TEXTURE_2D, source->mName, GL_RGBA8, 0, 1, 0, 1);
  glGetTextureImage(view, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(rgba.size()), rgba.data());
  glDeleteTextures(1, &view);
  return DriverResult();
}

// Accepts only single-sample 2-D textures stored as RGBA32F, so the floats arrive unconverted. A 2
// x 2 texture gives 16 floats, and the driver is told the size in bytes, 64.
int GfxDevice::ReadFloatTexels(GfxTexture& texture, std::vector<float>& rgba, uint32_t& width, uint32_t& height)
{
  if (texture.mDesc.mSamples > 1 || texture.mDesc.mKind != eTexture2D || texture.mFormat->mInternal != GL_RGBA32F)
    return eGfxUnsupported;
  width = texture.mDesc.mWidth;
  height = texture.mDesc.mHeight;
  rgba.resize(size_t(width) * height * 4);
  ClearDriverErrors();
  glGetTextureImage(texture.mName, 0, GL_RGBA, GL_FLOAT, GLsizei(rgba.size() * sizeof(float)), rgba.data());
  return DriverResult();
}

// Counts the draws that reached the driver since the device was made. An instanced draw counts
// once, however many instances it has.
uint64_t GfxDevice::DrawCount() const
{
  return mInternals->mDraws;
}

uint32_t GfxDevice::ErrorCount() const
{
  return GlDebugOutput::ErrorCount() - mInternals->mErrorsBefore;
}
