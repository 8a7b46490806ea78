#pragma once
// The erosion tool's shell: start-up in a fixed order (log, settings, window, input, graphics,
// samplers, vertex pool, textures, font, simulator), the event pump with one simulation
// step and one frame whenever no event waits, and shutdown in the reverse order. Escape or
// closing the window ends the run. Main thread.

#include "Pluvane/Engine/InputDevice.h"

#include <memory>
#include <string>

class InputLayoutCache;
class NativeWindow;
class SettingsFile;
class VertexBufferPool;

namespace Pluvane
{
class ErosionSimulator;
class FontManager;
class Graphics;
class TextureManager;

class Engine
{
public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // 0, or a negative code after the reason was logged.
  int Initialize();
  // 0 when the window was closed, 1 when Escape ended the run, negative when a frame failed.
  int Run();
  // 0 to go on, 1 to quit, negative on failure.
  int Frame();
  // Destroys what exists, in order, and closes the log. A failed run (failed set) shows the
  // failure box over the hidden window first.
  void Shutdown(bool failed);

  // True once the maps were due and at least one could not be written.
  bool MapsFailed() const;

private:
  // A width of 0 takes the desktop's size (width and height are updated).
  int OpenWindow(int& width, int& height, bool fullScreen);
  void ReadInput();
  // "Processing" while steps remain, then "Done! press esc to quit", in the top left corner.
  void UpdateStatusText();
  void Render();

  std::string mProgramFolder;
  std::unique_ptr<SettingsFile> mSettings;
  std::unique_ptr<NativeWindow> mWindow;
  int mCentreX = 0; // screen pixels
  int mCentreY = 0;
  std::unique_ptr<InputDevice> mInput;
  std::unique_ptr<Graphics> mGraphics;
  std::unique_ptr<InputLayoutCache> mLayouts;
  std::unique_ptr<VertexBufferPool> mPool;
  std::unique_ptr<TextureManager> mTextures;
  std::unique_ptr<FontManager> mFont;
  std::unique_ptr<ErosionSimulator> mSimulator;
  bool mLogOpen = false;
};
} // namespace Pluvane
