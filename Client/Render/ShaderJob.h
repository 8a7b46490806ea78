#pragma once
// Compiles one pixel shader on a worker thread, in a hidden device context of its own, and hands
// it over on the main thread. Should the worker get no context, the shader compiles on the main
// thread at the hand-over instead. A job whose manager has shut down does nothing.

#include "Client/Threads/ThreadJob.h"

#include <memory>

class CompiledShader;
class ShaderJobGate;

class ShaderJob : public ThreadJob
{
public:
  ShaderJob(CompiledShader& shader, std::shared_ptr<ShaderJobGate> gate);

  void Execute(WorkerThread& worker) override;
  // Compiles the shader here when the worker could not, marks it compiled, makes its object and
  // saves the shader cache.
  void Finish() override;

private:
  void Compile();

  CompiledShader& mShader;
  std::shared_ptr<ShaderJobGate> mGate;
  bool mNoWorkerContext = false;
};
