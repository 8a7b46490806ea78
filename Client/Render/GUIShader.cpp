/*
 * Readies the device so that the caller's next draw uses the interface shaders; it draws nothing
 * itself. Initialize fetches the shaders and fills two constant buffers. After that, Bind and
 * BindArray each upload their matrix, set the constant slots and end in the shared BindCommon, so
 * the variants differ only in constant block and pixel shader.
 */
#include "Client/Render/GUIShader.h"

#include "Client/Render/CompiledShader.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SamplerStates.h"
#include "Client/Render/ShaderManager.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Foundation/ErrorLog.h"

int GUIShader::Initialize()
{
  ShaderManager& shaders = *gGraphics->GetShaderManager();
  mVertexShader = shaders.GetShader("Shaders\\GUI.vs", "GUIVertexShader", "vs", {}, &mLayout, true);
  if (mVertexShader == nullptr)
    return -1;
  mPixelShader = shaders.GetShader("Shaders\\GUI.ps", "GUIPixelShader", "ps", {}, nullptr, false);
  if (mPixelShader == nullptr)
    return -1;
  // The same source as the plain pixel shader, built with TEXTUREARRAY defined; both variants
  // share the vertex shader and so its one input layout.
  mArrayPixelShader = shaders.GetShader("Shaders\\GUI.ps", "GUIPixelShader", "ps", {{"TEXTUREARRAY", "1"}}, nullptr,
                                        false);
  if (mArrayPixelShader == nullptr)
    return -1;
  if (int result = mMatrixBuffer.Create(); result < 0)
    return result;
  if (int result = mRecordBuffer.Create(); result < 0)
    return result;
  mMatrixBuffer[0] = Matrix();
  mRecordBuffer[0] = ArrayRecord{};
  if (int result = mMatrixBuffer.Upload(); result < 0)
    return result;
  return mRecordBuffer.Upload();
}

void GUIShader::BindCommon(CompiledShader* pixelShader)
{
  if (mLayout != nullptr)
    gDevice->SetInputLayout(mLayout->mLayout.get());
  mVertexShader->BindShader();
  pixelShader->BindShader();
  if (gSamplerStates != nullptr)
    gSamplerStates->Bind(0, SamplerStates::kGuiClamp);
}

int GUIShader::Bind(const Matrix& matrix)
{
  mMatrixBuffer[0] = Transposed(matrix);
  if (int result = mMatrixBuffer.Upload(); result < 0)
    return result;
  gDevice->SetConstantBuffer(eVertexStage, 0, mMatrixBuffer.GetBuffer());
  BindCommon(mPixelShader);
  return 0;
}

int GUIShader::BindArray(const Matrix& matrix, int32_t slice)
{
  mRecordBuffer[0].mMatrix = Transposed(matrix);
  mRecordBuffer[0].mSlice[0] = slice;
  if (int result = mRecordBuffer.Upload(); result < 0)
    return result;
  // One buffer serves both stages: the matrix fills bytes 0 to 63, and the slice for the pixel
  // shader starts at byte 64.
  gDevice->SetConstantBuffer(eVertexStage, 0, mRecordBuffer.GetBuffer());
  gDevice->SetConstantBuffer(ePixelStage, 0, mRecordBuffer.GetBuffer());
  BindCommon(mArrayPixelShader);
  return 0;
}

void GUIShader::Release()
{
  // Only the buffers are freed; the shader pointers came from the ShaderManager and are not
  // deleted here.
  mMatrixBuffer.Release();
  mRecordBuffer.Release();
}
