/*
 * Carries one shader's compile from a worker to the main thread. Execute compiles inside the gate
 * and only notes a missing context; Finish then makes up for that and reports to the manager.
 */
#include "Client/Render/ShaderJob.h"

#include "Client/Render/CompiledShader.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/ShaderJobGate.h"
#include "Client/Render/ShaderManager.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Foundation/ErrorLog.h"

ShaderJob::ShaderJob(CompiledShader& shader, std::shared_ptr<ShaderJobGate> gate)
    : mShader(shader)
    , mGate(std::move(gate))
{
  mLongJob = true;
}

void ShaderJob::Execute(WorkerThread&)
{
  Compile();
}

void ShaderJob::Compile()
{
  if (!mGate->Enter())
    return;
  {
    // The inner scope destroys the context before Leave, so a Close that waits returns only after
    // the context is gone.
    GfxDevice::WorkerContext context(*gDevice);
    if (context.IsValid())
      mShader.Compile();
    else
      mNoWorkerContext = true;
  }
  mGate->Leave();
}

void ShaderJob::Finish()
{
  // Once the gate is closed the manager may have deleted the shader, so mShader must not be
  // touched.
  if (mGate->IsClosed())
    return;
  if (mNoWorkerContext)
  {
    LOG_WARNING("No device context to compile shader " + mShader.mFile + " in on a worker; compiling it here");
    mShader.Compile();
  }
  mShader.mManager->CompileFinished(mShader);
}
