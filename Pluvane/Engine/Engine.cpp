/*
 * Brings the tool up, runs its loop and takes it down again. Initialize builds each part from
 * references to earlier ones and stops at the first failure, leaving what exists for Shutdown to
 * release. Run hands waiting events to the input device and calls Frame once the queue is empty. A
 * frame reads the input, builds the status text, uploads the vertex pool, and then steps the
 * simulation and draws its result. A nonzero result from Frame travels out through Run and ends
 * the loop.
 */
#include "Pluvane/Engine/Engine.h"

#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/VertexBufferPool.h"
#include "Pluvane/Graphics/Graphics.h"
#include "Pluvane/Graphics/TextureManager.h"
#include "Pluvane/Simulation/ErosionSimulator.h"
#include "Pluvane/Simulation/RainSchedule.h"
#include "Pluvane/Text/FontManager.h"
#include "Platform/Files/ProgramFolder.h"
#include "Platform/Window/MessageBox.h"
#include "Platform/Window/NativeWindow.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/ToolLog/ToolLog.h"

namespace Pluvane
{
namespace
{
constexpr const char* kFailureBox = "Program Initilization abnormaly terminated, See Pluvane.log for details";
constexpr float kStatusX = 10.0f; // window pixels from the top left corner
constexpr float kStatusY = 10.0f;
} // namespace

Engine::Engine() = default;

Engine::~Engine() = default;

int Engine::Initialize()
{
  mProgramFolder = ProgramFolder();
  if (!ToolLog::Open(mProgramFolder + "Pluvane.log"))
  {
    // There is no log to write to yet, so this failure is shown in a box.
    ShowMessageBox("Error", "Could not open Pluvane.log for writing. ");
    return -1;
  }
  // Tells Shutdown that there is a log to close, since it also has to work after the failure
  // above.
  mLogOpen = true;
  ErrorLog::LogOS();
  ErrorLog::LogLocale();

  mSettings = std::make_unique<SettingsFile>();
  if (!mSettings->LoadSettings(mProgramFolder + "Pluvane.cfg"))
  {
    LOG_ERROR("Could not open Pluvane.cfg");
    return -1;
  }
  int width = mSettings->GetInt("ScreenWidth");
  int height = mSettings->GetInt("ScreenHeight");
  bool fullScreen = mSettings->GetBool("FullScreen");
  // Passes width and height by reference, so the graphics below are made with the size the window
  // really got and not the one in the settings.
  if (int result = OpenWindow(width, height, fullScreen); result < 0)
    return result;
  mInput = std::make_unique<InputDevice>();

  mGraphics = std::make_unique<Graphics>();
  mLayouts = std::make_unique<InputLayoutCache>();
  if (int result = mGraphics->Initialize(*mWindow, width, height, *mSettings, mProgramFolder, *mLayouts);
      result < 0)
  {
    LOG_ERROR("Graphics Init Failure");
    return result;
  }
  if (int result = mGraphics->CreateSamplers(); result < 0)
  {
    LOG_ERROR("Graphics Init Failure (Sampler)");
    return result;
  }
  mPool = std::make_unique<VertexBufferPool>();
  mTextures = std::make_unique<TextureManager>(mProgramFolder);
  mFont = std::make_unique<FontManager>(*mTextures, mProgramFolder);
  if (int result = mFont->LoadFont("mainfont.fnt"); result < 0)
    return result;
  // The simulator is built from references to the graphics, pool, textures and settings, so it is
  // made after them and destroyed before them.
  mSimulator = std::make_unique<ErosionSimulator>(*mGraphics, *mPool, *mTextures, *mSettings, mProgramFolder);
  return mSimulator->Initialize();
}

int Engine::OpenWindow(int& width, int& height, bool fullScreen)
{
  mWindow = std::make_unique<NativeWindow>();
  if (!mWindow->Create("Engine", width, height, fullScreen, false))
    return -1;
  NativeWindow::Rect rect = mWindow->ScreenRect();
  // The centre is in screen coordinates because ReadInput warps the cursor there. A window at left
  // 100 with width 1280 gives 100 + 640 = 740.
  mCentreX = rect.mLeft + rect.mWidth / 2;
  mCentreY = rect.mTop + rect.mHeight / 2;
  mWindow->ShowCursor(false);
  return 0;
}

int Engine::Run()
{
  while (true)
  {
    WindowEvent event;
    // One event is taken per pass and the loop starts again, so a frame begins only after the
    // queue has been drained and sees the latest key state.
    if (mWindow->PollEvent(event))
    {
      if (event.mType == WindowEvent::eQuit)
        return 0;
      mInput->OnEvent(event);
      continue;
    }
    if (int result = Frame(); result != 0)
      return result;
  }
}

void Engine::ReadInput()
{
  // In the background the window sees no keys or motion: nothing to read, and the cursor is
  // left where the user put it.
  if (!mWindow->HasFocus())
  {
    // A key released while another window has the focus sends no key-up here, and would otherwise
    // stay down.
    mInput->ReleaseKeys();
    return;
  }
  mInput->ReadMouse();
  // Putting the cursor back each frame keeps it from reaching the screen edge, where its motion
  // would stop.
  mWindow->WarpCursor(mCentreX, mCentreY);
}

int Engine::Frame()
{
  // The simulation advances one step a frame whatever the time, so no frame clock is kept.
  ReadInput();
  if (mInput->IsKeyDown(InputDevice::kEscape))
    return 1;
  UpdateStatusText();
  // Has to come after the text was built and before Render draws from the pool.
  if (int result = mPool->Upload(); result < 0)
    return result;
  Render();
  return 0;
}

void Engine::UpdateStatusText()
{
  std::u16string_view text = mSimulator->StepNumber() < kFinalStep ? u"Processing" : u"Done! press esc to quit";
  mFont->BuildText(*mSimulator->TextBatch(), text, kStatusX, kStatusY);
}

void Engine::Render()
{
  // The step runs before FillFrame, so the frame shows this step's result, while the status text
  // was chosen from the step number before it.
  mSimulator->Step();
  FrameContent content;
  mSimulator->FillFrame(content);
  content.mTextPage = mFont->PageView();
  mGraphics->Render(content, *mPool);
}

bool Engine::MapsFailed() const
{
  // Without a simulator, as after a failed start or after Shutdown, the answer is false.
  return mSimulator && mSimulator->WriteFailed();
}

// Each test for null lets this run after an Initialize that stopped at any point. Users go before
// what they use: the simulator before the pool and textures, the font before the textures, and the
// graphics before the window.
void Engine::Shutdown(bool failed)
{
  mSimulator.reset();
  mPool.reset();
  mFont.reset();
  mTextures.reset();
  if (mLayouts)
    mLayouts->Release();
  mLayouts.reset();
  if (mGraphics)
    mGraphics->Shutdown();
  mGraphics.reset();
  mInput.reset();
  if (mWindow)
  {
    mWindow->ShowCursor(true);
    if (failed)
    {
      mWindow->Hide();
      ShowMessageBox("Error", kFailureBox);
    }
    mWindow->Destroy();
  }
  mWindow.reset();
  mSettings.reset();
  if (mLogOpen)
    ErrorLog::Close();
  mLogOpen = false;
}
} // namespace Pluvane
