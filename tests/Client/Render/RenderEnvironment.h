#pragma once
// The renderer on a real window for one test: a program folder (the log's) holding the shaders a
// server shares (without a server's link list they resolve in the start-up folder), the client settings the renderer reads, Graphics started on a window of the
// virtual display and the managers the renderer's parts reach through globals. The driver's
// shader cache lives in the program folder, so a second start in the same test finds it.

#include "Client/Render/Graphics.h"
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SamplerStates.h"
#include "Client/Render/TextureManager.h"
#include "Client/Render/VertexBufferPool.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Platform/Window/NativeWindow.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Support/LogCapture.h"
#include "Support/PictureCompare.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

class RenderEnvironment
{
public:
  RenderEnvironment()
  {
    mSettings.SetFloat("Z Near", 0.5f);
    mSettings.SetFloat("Z Far", 1000.0f);
    mSettings.SetFloat("FOV", 60.0f);
    mSettings.SetInt("MultiSample", 1);
    mSettings.SetFloat("Viewing Range", 500.0f);
    mSettings.SetFloat("Viewing Range Flora", 192.0f);
    mSettings.SetInt("Video Card", -1);
    mSettings.SetInt("Anisotropic Filtering", 4);
    mSettings.SetBool("VSync", false);
    mSettings.SetFloat("Shrink Gui Width", 0.0f);
    mSettings.SetFloat("Shrink Gui Height", 0.0f);
  }
  ~RenderEnvironment() { Close(); }
  RenderEnvironment(const RenderEnvironment&) = delete;
  RenderEnvironment& operator=(const RenderEnvironment&) = delete;

  // Copies the start-up and shared shaders and starts the file system; once per test, before Start.
  void PrepareFolder()
  {
    std::filesystem::path shaders = Home() / "data" / "startup" / "Shaders";
    std::filesystem::create_directories(shaders);
    for (const char* tree : {"startup", "shared"})
      std::filesystem::copy(std::filesystem::path(VOSTREL_SOURCE_DIR) / "data" / tree / "Shaders", shaders,
                            std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
    ::setenv("MESA_SHADER_CACHE_DIR", (Home() / "mesa").c_str(), 1);
    FileSystem::Initialize(FileSystem::eClient, Home().string() + "/");
  }

  // Starts Graphics and the managers on a new window; the result of Graphics::Initialize.
  int Start(int width = 64, int height = 64)
  {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
      return -1;
    mWidth = width;
    mHeight = height;
    mWindow = std::make_unique<NativeWindow>();
    if (!mWindow->Create("Vostrel", mWidth, mHeight, false, true))
      return -1;
    mGraphics = std::make_unique<Graphics>();
    gGraphics = mGraphics.get();
    mLayouts = std::make_unique<InputLayoutCache>();
    gInputLayoutCache = mLayouts.get();
    mSamplers = std::make_unique<SamplerStates>();
    gSamplerStates = mSamplers.get();
    int result = mGraphics->Initialize(mWidth, mHeight, *mWindow, false, mSettings);
    if (result < 0)
      return result;
    mPool = std::make_unique<VertexBufferPool>();
    gVertexBufferPool = mPool.get();
    mTextures = std::make_unique<TextureManager>();
    gTextureManager = mTextures.get();
    return mSamplers->Create(mSettings);
  }

  // PrepareFolder and Start for a test's SetUp: skips the test without a display, fails it when
  // the renderer does not start.
  void StartOnDisplay(int width, int height)
  {
    PrepareFolder();
    int result = Start(width, height);
    if (result == -1 && !std::getenv("DISPLAY"))
      GTEST_SKIP() << "needs a display";
    ASSERT_EQ(result, 0) << Log().Text();
  }

  // Shuts the renderer down in the client's order, as at the end of a run.
  void Stop()
  {
    if (mTextures)
      mTextures->Release();
    if (mLayouts)
      mLayouts->Release();
    if (mGraphics)
    {
      EXPECT_EQ(GfxErrors(), 0u) << "the driver reported errors";
      mGraphics->Shutdown();
    }
    gTextureManager = nullptr;
    gInputLayoutCache = nullptr;
    gSamplerStates = nullptr;
    gVertexBufferPool = nullptr;
    gGraphics = nullptr;
    mTextures.reset();
    mLayouts.reset();
    mSamplers.reset();
    mGraphics.reset();
    mPool.reset();
    if (mWindow)
      mWindow->Destroy();
    mWindow.reset();
  }

  void Close()
  {
    Stop();
    FileSystem::Shutdown();
  }

  uint32_t GfxErrors() const { return mGraphics && mGraphics->GetDevice() ? mGraphics->GetDevice()->ErrorCount() : 0; }

  Picture ReadBackBuffer()
  {
    Picture picture;
    EXPECT_EQ(gDevice->ReadPixels(*gDevice->BackBuffer(), picture.mRgba, picture.mWidth, picture.mHeight), 0);
    return picture;
  }
  static uint32_t Pixel(const Picture& picture, int x, int y)
  {
    const uint8_t* p = &picture.mRgba[(size_t(y) * picture.mWidth + size_t(x)) * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }

  std::filesystem::path Home() const { return mLog.Folder().Path(); }
  const LogCapture& Log() const { return mLog; }
  SettingsFile& Settings() { return mSettings; }
  Graphics& Renderer() { return *mGraphics; }

private:
  LogCapture mLog;
  SettingsFile mSettings;
  int mWidth = 0;
  int mHeight = 0;
  std::unique_ptr<NativeWindow> mWindow;
  std::unique_ptr<Graphics> mGraphics;
  std::unique_ptr<InputLayoutCache> mLayouts;
  std::unique_ptr<SamplerStates> mSamplers;
  std::unique_ptr<VertexBufferPool> mPool;
  std::unique_ptr<TextureManager> mTextures;
};
