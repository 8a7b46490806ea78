/*
 * Keeps a pool of hidden windows with contexts that share objects with the main one, and lends
 * each context to one thread at a time. Reserve fills the pool, Borrow takes a context from the
 * free list and Return puts it back. One mutex guards both lists and the closing flag, and one
 * condition variable wakes waiting borrowers as well as Close.
 */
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
  // Sharing is taken from whichever context is current at creation, and creating one makes it
  // current, so the main context is restored after each worker.
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  while (mAll.size() < count && mAll.size() < kMaxContexts)
  {
    Worker worker;
    if (!MakeWorker(worker))
      break;
    mAll.push_back(worker);
    mFree.push_back(worker.mContext);
    SDL_GL_MakeCurrent(mWindow, mMainContext);
  }
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  SDL_GL_MakeCurrent(mWindow, mMainContext);
}

bool GlWorkerContexts::MakeWorker(Worker& worker)
{
  worker.mWindow = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (worker.mWindow == nullptr)
  {
    LOG_ERROR(std::string("Could not create a shader compiling window: ") + SDL_GetError());
    return false;
  }
  worker.mContext = SDL_GL_CreateContext(worker.mWindow);
  if (worker.mContext == nullptr)
  {
    LOG_ERROR(std::string("Could not create a shader compiling context: ") + SDL_GetError());
    SDL_DestroyWindow(worker.mWindow);
    return false;
  }
  GlDebugOutput::Install();
  return true;
}

SDL_Window* GlWorkerContexts::WindowOf(SDL_GLContext context) const
{
  for (const Worker& worker : mAll)
    if (worker.mContext == context)
      return worker.mWindow;
  return nullptr;
}

SDL_GLContext GlWorkerContexts::Borrow()
{
  SDL_GLContext context = nullptr;
  SDL_Window* window = nullptr;
  {
    std::unique_lock lock(mMutex);
    // An empty pool ends the wait too; otherwise a borrower would sleep until Close when no
    // context could be made.
    mReturned.wait(lock, [this] { return mClosing || mAll.empty() || !mFree.empty(); });
    if (mClosing || mFree.empty())
      return nullptr;
    context = mFree.back();
    mFree.pop_back();
    window = WindowOf(context);
  }
  // Done outside the lock so that other threads can borrow and return meanwhile.
  if (SDL_GL_MakeCurrent(window, context) != 0)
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
  // Released before it goes on the free list, because the next borrower or Close may take it at
  // once.
  SDL_GL_MakeCurrent(nullptr, nullptr);
  std::lock_guard lock(mMutex);
  mFree.push_back(context);
  mReturned.notify_all();
}

void GlWorkerContexts::Close()
{
  std::unique_lock lock(mMutex);
  mClosing = true;
  mReturned.notify_all();
  // The wait gives up the mutex, which lets Return add the last contexts.
  mReturned.wait(lock, [this] { return mFree.size() == mAll.size(); });
  for (const Worker& worker : mAll)
  {
    SDL_GL_DeleteContext(worker.mContext);
    SDL_DestroyWindow(worker.mWindow);
  }
  mAll.clear();
  mFree.clear();
  SDL_GL_MakeCurrent(mWindow, mMainContext);
}
