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
    GfxDevice::WorkerContext context(*gDevice);
    if (context.IsValid())
      mShader.Compile();
    else
      LOG_ERROR("No device context to compile shader " + mShader.mFile + " in");
  }
  mGate->Leave();
}

void ShaderJob::Finish()
{
  if (mGate->IsClosed())
    return;
  mShader.mManager->CompileFinished(mShader);
}
