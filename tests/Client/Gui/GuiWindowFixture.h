#pragma once
// The real client's start-up on a window of a virtual display of the test's own (where no other
// test takes its keyboard focus or clipboard), its front end out of the way, at the window size
// the test is instantiated with, and input pushed as SDL events, one frame each. Needs Xvfb.

#include "Client/Engine/MainLoop.h"
#include "Client/Engine/Window.h"
#include "Client/FrontEnd/Login.h"
#include "Client/Render/CompiledShader.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/ShaderManager.h"
#include "Platform/Window/NativeWindowInternals.h"
#include "Support/ClientHome.h"
#include "Support/PrivateDisplay.h"
#include "Support/StateWait.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

class GuiWindowFixture : public testing::TestWithParam<std::pair<int, int>>
{
protected:
  void SetUp() override
  {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
      GTEST_SKIP() << "needs a display";
    mHome = std::make_unique<ClientHome>(std::vector<std::pair<std::string, std::string>>{
      {"Use Raw Mouse Input", "False"}, {"Screen Width", std::to_string(GetParam().first)},
      {"Screen Height", std::to_string(GetParam().second)}});
    ::setenv("VOSTREL_HOME", mHome->Path().c_str(), 1);
    ::setenv("VOSTREL_HEADLESS", "1", 1);
    ::setenv("MESA_SHADER_CACHE_DIR", (mHome->Path() / "mesa").c_str(), 1);
    ASSERT_EQ(mLoop.Initialize(), 0) << mHome->Read("Vostrel.log");
    // The front end steps aside as it does when a game starts (its panel goes, the glass closes),
    // leaving its background under the scene.
    gLogin->EnterGame();
    WaitForShaders();
  }
  void TearDown() override
  {
    mLoop.Shutdown();
    ::unsetenv("VOSTREL_HOME");
  }

  // Window pixels of a GUI point.
  int PixelX(float x) const { return int(x * float(GetParam().first) / 1920.0f); }
  int PixelY(float y) const { return int(y * float(GetParam().second) / 1080.0f); }

  void Push(SDL_Event event)
  {
    event.window.windowID = SDL_GetWindowID(gWindow->Native().GetInternals().mWindow);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  // Frames until the pixel shaders the first frame asked for have compiled on the workers (at most
  // ten seconds): until then draws write depth only, and a picture taken early would be black.
  void WaitForShaders()
  {
    auto compiling = [] {
      const auto& shaders = gGraphics->GetShaderManager()->Shaders();
      return std::any_of(shaders.begin(), shaders.end(), [](const auto& shader) { return shader->mQueued; });
    };
    auto until = std::chrono::steady_clock::now() + kStateWait;
    do
      Frames();
    while (compiling() && std::chrono::steady_clock::now() < until);
    ASSERT_FALSE(compiling()) << "pixel shaders still compiling";
  }
  void Frames(int count = 1)
  {
    for (int i = 0; i < count; ++i)
    {
      ASSERT_TRUE(mLoop.DispatchEvents());
      ASSERT_EQ(mLoop.Frame(), 0) << mHome->Read("Vostrel.log");
    }
  }
  void MoveTo(float x, float y)
  {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = PixelX(x);
    event.motion.y = PixelY(y);
    Push(event);
    Frames();
  }
  void Button(bool down, float x, float y)
  {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = PixelX(x);
    event.button.y = PixelY(y);
    Push(event);
    Frames();
  }
  void Click(float x, float y)
  {
    MoveTo(x, y);
    Button(true, x, y);
    Button(false, x, y);
  }
  void Key(SDL_Keycode key, SDL_Scancode scancode)
  {
    for (uint32_t type : {SDL_KEYDOWN, SDL_KEYUP})
    {
      SDL_Event event{};
      event.type = type;
      event.key.keysym.sym = key;
      event.key.keysym.scancode = scancode;
      Push(event);
    }
    Frames();
  }
  void Text(const char* utf8)
  {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    SDL_strlcpy(event.text.text, utf8, sizeof(event.text.text));
    Push(event);
    Frames();
  }
  void Wheel(int notches, float x, float y)
  {
    MoveTo(x, y);
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = notches;
    Push(event);
    Frames();
  }

  PrivateDisplay mDisplay;
  std::unique_ptr<ClientHome> mHome;
  MainLoop mLoop;
};

inline std::string WindowSizeName(const testing::TestParamInfo<std::pair<int, int>>& info)
{
  return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
}

