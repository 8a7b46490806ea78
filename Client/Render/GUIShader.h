#pragma once
// The interface's shader pair: GUI vertices (position, byte colour, texture coordinate) moved by
// one matrix, coloured by a 2-D texture ("Shaders\GUI.vs", "Shaders\GUI.ps") or, in the array
// variant, by one slice of a texture array. The caller sets the blend state and binds the
// texture at pixel slot 0. Owned by Graphics, made by its Initialize. Main thread.

#include "Client/Render/ConstantBuffer.h"
#include "Shared/Foundation/Matrix.h"

#include <cstdint>

class CompiledShader;
struct InputLayoutEntry;

class GUIShader
{
public:
  // The array variant's block: the matrix, then the slice in the first of four ints.
  struct ArrayRecord
  {
    Matrix mMatrix;
    int32_t mSlice[4] = {0, 0, 0, 0};
  };
  static_assert(sizeof(ArrayRecord) == 80);

  // Compiles or fetches the vertex, plain and array pixel shaders (-1 at the first that is
  // missing), then makes both constant buffers. 0 or a negative result.
  int Initialize();
  // Uploads the matrix and binds the plain pair with the GUI sampler; 0 or the upload's negative
  // result (nothing bound then).
  int Bind(const Matrix& matrix);
  // As Bind, with the array pixel shader reading `slice`.
  int BindArray(const Matrix& matrix, int32_t slice);
  void Release();

private:
  void BindCommon(CompiledShader* pixelShader);

  CompiledShader* mVertexShader = nullptr;
  CompiledShader* mPixelShader = nullptr;
  CompiledShader* mArrayPixelShader = nullptr;
  InputLayoutEntry* mLayout = nullptr;
  ConstantBuffer<Matrix> mMatrixBuffer;
  ConstantBuffer<ArrayRecord> mRecordBuffer;
};
