#pragma once
// The interface toolkit on the benchmark renderer: the fonts and skins the build made, an input
// manager and the GUI manager, in their globals. One per benchmark process: TheGuiWorld().

#include "BenchRenderer.h"
#include "Client/Engine/Window.h"
#include "Client/Gui/GUIManager.h"
#include "Client/Input/InputManager.h"
#include "Client/Render/TextureManager.h"
#include "Client/Text/Font.h"
#include "Client/Text/FontManager.h"
#include "Shared/Foundation/SettingsFile.h"
#include "tests/Support/StartupContent.h"

#include <cstdlib>
#include <memory>

// The renderer with the fonts and skins the build made, an input manager and the GUI manager.
class GuiWorld
{
public:
  GuiWorld()
  {
    // A common window size, so text is as wide in interface units as players see it.
    BenchRenderer& renderer = TheBenchRenderer(1280, 720);
    LinkStartupContent(renderer.Home());
    gTextureManager = &mTextures;
    mWindow.mFocused = true;
    mInput.Initialize(mWindow, 1920, 1080, mSettings);
    gInput = &mInput;
    gFonts = &mFonts;
    mFonts.mGUIFont = mFonts.GetFont("DejaVuSans", 20.0f);
    if (mFonts.mGUIFont == nullptr)
      std::abort();
    mManager = std::make_unique<GUIManager>();
    gGUIManager = mManager.get();
  }

  Font& GuiFont() { return *mFonts.mGUIFont; }
  GUIManager& Manager() { return *mManager; }

private:
  TextureManager mTextures;
  SettingsFile mSettings;
  Window mWindow;
  InputManager mInput;
  FontManager mFonts;
  std::unique_ptr<GUIManager> mManager;
};

inline GuiWorld& TheGuiWorld()
{
  static GuiWorld world;
  return world;
}

