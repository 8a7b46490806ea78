#include "Platform/Gfx/GlWorkerContexts.h"

#include "Platform/Gfx/GlDebugOutput.h"
#include "Shared/Foundation/ErrorLog.h"

#include <epoxy/gl.h>

#include <string>

namespace
{
// No more contexts than this are made, however many workers ask.
constexpr unsigned kMaxContexts = 16;
} // namespace

void GlWorkerContexts::Initialize(SDL_Window* window, SDL_GLContext mainContext)
{
  mWindow = window;
  mMainContext = mainContext;
}

void GlWorkerContexts::Reserve(unsigned count)
{
  std::lock_guard lock(mMutex);
  if (mClosing)
    return;
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  while (mAll.size() < count && mAll.size() < kMaxContexts)
  {
    SDL_GLContext context = SDL_GL_CreateContext(mWindow);
    if (context == nullptr)
    {
      LOG_ERROR(std::string("Could not create a shader compiling context: ") + SDL_GetError());
      break;
    }
    GlDebugOutput::Install();
    mAll.push_back(context);
    mFree.push_back(context);
    SDL_GL_MakeCurrent(mWindow, mMainContext);
  }
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  SDL_GL_MakeCurrent(mWindow, mMainContext);
}

SDL_GLContext GlWorkerContexts::Borrow()
{
  SDL_GLContext context = nullptr;
  {
    std::unique_lock lock(mMutex);
    mReturned.wait(lock, [this] { return mClosing || mAll.empty() || !mFree.empty(); });
    if (mClosing || mFree.empty())
      return nullptr;
    context = mFree.back();
    mFree.pop_back();
  }
  if (SDL_GL_MakeCurrent(mWindow, context) != 0)
  {
    LOG_ERROR(std::string("Could not use a shader compiling context: ") + SDL_GetError());
    std::lock_guard lock(mMutex);
    mFree.push_back(context);
    mReturned.notify_all();
    return nullptr;
  }
  return context;
}

void GlWorkerContexts::Return(SDL_GLContext context)
{
  if (context == nullptr)
    return;
  // Objects made here must be whole before the main thread uses them.
  glFinish();
  SDL_GL_MakeCurrent(mWindow, nullptr);
  std::lock_guard lock(mMutex);
  mFree.push_back(context);
  mReturned.notify_all();
}

void GlWorkerContexts::Close()
{
  std::unique_lock lock(mMutex);
  mClosing = true;
  mReturned.notify_all();
  mReturned.wait(lock, [this] { return mFree.size() == mAll.size(); });
  for (SDL_GLContext context : mAll)
    SDL_GL_DeleteContext(context);
  mAll.clear();
  mFree.clear();
  SDL_GL_MakeCurrent(mWindow, mMainContext);
}
