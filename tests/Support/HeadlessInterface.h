#pragma once
// The interface toolkit as parts that own windows and widgets (the front end, the game's windows)
// need it, without a window or a renderer: an input manager on an unopened window (focused, 1920
// x 1080, so pointer units are pixels), the vertex pool the widgets' batches live in, the fixture
// font as every interface font (glyphs advance 10 units, lines are 20) and the GUI manager as the
// tree's root. Construct it before the parts that use it; it sets the globals and clears them
// again.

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

  SettingsFile mSettings;
  Window mWindow;
  InputManager mInput;
  VertexBufferPool mPool;
  std::unique_ptr<Font> mFont;
  FontManager mFonts;
  std::unique_ptr<GUIManager> mManager;
};
