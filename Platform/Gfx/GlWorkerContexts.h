#pragma once
// For Platform/Gfx sources only: hidden driver contexts that share the device's objects, for
// compiling shaders on worker threads. The main thread makes them (a context is born on the
// thread that makes it); any thread borrows one, makes it current, and gives it back.
//
// Each context has a hidden window of its own to be current on: a drawable may be bound in one
// thread at a time (EGL refuses a second thread outright), and the device's window is the main
// thread's.

#include <SDL.h>

#include <condition_variable>
#include <mutex>
#include <vector>

class GlWorkerContexts
{
public:
  // Main thread, with the device's context current; it is current again afterwards.
  void Initialize(SDL_Window* window, SDL_GLContext mainContext);
  void Reserve(unsigned count);
  // Any thread: a context made current on this thread, waiting while all are lent out; null
  // when there are none or the device is closing.
  SDL_GLContext Borrow();
  // Finishes the thread's work in the context, makes it no longer current and gives it back.
  void Return(SDL_GLContext context);
  // Main thread: refuses new borrowers, waits for the lent contexts and deletes them all.
  void Close();

private:
  struct Worker
  {
    SDL_Window* mWindow = nullptr;
    SDL_GLContext mContext = nullptr;
  };

  bool MakeWorker(Worker& worker);
  SDL_Window* WindowOf(SDL_GLContext context) const;

  SDL_Window* mWindow = nullptr;
  SDL_GLContext mMainContext = nullptr;
  std::mutex mMutex;
  std::condition_variable mReturned;
  std::vector<Worker> mAll;
  std::vector<SDL_GLContext> mFree;
  bool mClosing = false;
};
