#pragma once
// A graphics device on a small window of the virtual display, with its back buffer, for tests
// that draw and read the picture back. The driver's shader cache goes to a fresh folder, so
// program binaries exist and no test reads another's. Skips the test when there is no display.

#include "Platform/Gfx/GfxDevice.h"
#include "Platform/Window/NativeWindow.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

class GfxTestDevice
{
public:
  GfxTestDevice()
      : mCache(std::filesystem::path(VOSTREL_TEST_BINARY_DIR) / ("mesa-cache." + std::to_string(::getpid())))
  {
  }
  ~GfxTestDevice()
  {
    mDevice.reset();
    mWindow.Destroy();
    std::error_code ignored;
    std::filesystem::remove_all(mCache, ignored);
  }
  GfxTestDevice(const GfxTestDevice&) = delete;
  GfxTestDevice& operator=(const GfxTestDevice&) = delete;

  // Call from SetUp (it may skip the test).
  void Open(int width = 64, int height = 64, uint32_t samples = 1)
  {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
      GTEST_SKIP() << "needs a display";
    ::setenv("MESA_SHADER_CACHE_DIR", mCache.c_str(), 1);
    mWidth = width;
    mHeight = height;
    ASSERT_TRUE(mWindow.Create("Vostrel", mWidth, mHeight, false, true));
    ASSERT_EQ(GfxDevice::Create(mWindow, mDevice), 0);
    GfxSwapChainDesc chain;
    chain.mWidth = uint32_t(width);
    chain.mHeight = uint32_t(height);
    chain.mSamples = samples;
    ASSERT_EQ(mDevice->CreateSwapChain(chain), 0);
  }

  GfxDevice& Device() { return *mDevice; }
  std::unique_ptr<GfxDevice>& DevicePointer() { return mDevice; }
  NativeWindow& Window() { return mWindow; }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }

  // The back buffer as RGBA bytes, row 0 the top.
  std::vector<uint8_t> ReadBackBuffer()
  {
    std::vector<uint8_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_EQ(mDevice->ReadPixels(*mDevice->BackBuffer(), pixels, width, height), 0);
    return pixels;
  }
  // One pixel of a picture from ReadBackBuffer as 0xRRGGBB.
  uint32_t Pixel(const std::vector<uint8_t>& pixels, int x, int y) const
  {
    const uint8_t* p = &pixels[(size_t(y) * size_t(mWidth) + size_t(x)) * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }

private:
  std::filesystem::path mCache;
  NativeWindow mWindow;
  std::unique_ptr<GfxDevice> mDevice;
  int mWidth = 0;
  int mHeight = 0;
};
