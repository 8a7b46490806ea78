#pragma once
// The interface toolkit as parts that own windows and widgets (the front end, the game's windows)
// need it, without a window or a renderer: an input manager on an unopened window (focused, 1920
// x 1080, so pointer units are pixels), the vertex pool the widgets' batches live in, the fixture
// font as every interface font (glyphs advance 10 units, lines are 20) and the GUI manager as the
// tree's root. Declare it before the parts that use it; it sets the globals and clears them again.

#include "Client/Engine/Window.h"
#include "Client/Gui/GUIManager.h"
#include "Client/Input/InputManager.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/Text/Font.h"
#include "Client/Text/FontFileReader.h"
#include "Client/Text/FontManager.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Support/FontFixture.h"

#include <memory>

class HeadlessInterface
{
public:
  HeadlessInterface()
  {
    mWindow.mFocused = true;
    mInput.Initialize(mWindow, 1920, 1080, mSettings);
    gInput = &mInput;
    gVertexBufferPool = &mPool;
    mFont = FontFileReader::Read(FontFixture().Bytes(), "Fixture10pt.fnt");
    mFonts.mGUIFont = mFont.get();
    mFonts.mInfoFont = mFont.get();
    gFonts = &mFonts;
    mManager = std::make_unique<GUIManager>();
    gGUIManager = mManager.get();
  }
  ~HeadlessInterface()
  {
    mManager.reset();
    gGUIManager = nullptr;
    gFonts = nullptr;
    gVertexBufferPool = nullptr;
    gInput = nullptr;
  }
  HeadlessInterface(const HeadlessInterface&) = delete;
  HeadlessInterface& operator=(const HeadlessInterface&) = delete;

  // Fires the action with the pointer at (x, y), as the input manager fires it: the tree first.
  bool Fire(const std::string& name, int state, float x, float y)
  {
    mInput.mCursorX = x;
    mInput.mCursorY = y;
    return mInput.GetAction(name).Fire(state);
  }
  // A press, a frame's hold and a release of "Menu Click" at one point.
  void Click(float x, float y)
  {
    Fire("Menu Click", eInputPress, x, y);
    Fire("Menu Click", eInputHeld, x, y);
    Fire("Menu Click", eInputRelease, x, y);
  }

  SettingsFile mSettings;
  Window mWindow;
  InputManager mInput;
  VertexBufferPool mPool;
  std::unique_ptr<Font> mFont;
  FontManager mFonts;
  std::unique_ptr<GUIManager> mManager;
};
