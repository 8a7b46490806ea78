#pragma once
// The shaders and constants of the selection and preview boxes of the edit and building modes:
// Boxel.vs/Boxel.ps, a lighting block (pixel slot 0), the material's terrain texture slices
// (pixel slot 1) and one per-draw value (pixel slot 2) that callers set before each draw. Owned
// by Graphics, made by InitShaders. Main thread.

#include "Client/Render/ConstantBuffer.h"
#include "Shared/Foundation/Matrix.h"

#include <cstdint>

class CompiledShader;
struct InputLayoutEntry;

class BoxelRenderer
{
public:
  struct Float4
  {
    float mValues[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  };
  // Ambient, sun colour, sun direction with its strength, and fill colour.
  struct Lighting
  {
    Float4 mRows[4];
  };
  struct Material
  {
    int32_t mTextures[4] = {0, 0, 0, 0}; // top, side, bottom slices; the fourth is not written
  };

  // The fixed sun, sky and fill light of the lit shaders.
  static Lighting SunLighting();

  // 0, -1 when a shader is missing, or a constant buffer's negative result.
  int Initialize();
  // Sets the matrices, writes and binds the lighting block and the material's texture slices
  // (all 0 for a material the list does not hold). 0 or a negative result.
  int Begin(const Matrix& world, const Matrix& view, const Matrix& projection, uint32_t materialIndex);
  // Binds the input layout and both shaders.
  void BindShaders();
  // Uploads the per-draw block and binds it to pixel slot 2.
  int UploadDrawValue();
  void Release();

  CompiledShader* mVertexShader = nullptr;
  CompiledShader* mPixelShader = nullptr;
  InputLayoutEntry* mLayout = nullptr;
  ConstantBuffer<Lighting> mLighting;
  ConstantBuffer<Material> mMaterial;
  ConstantBuffer<Float4> mDrawValue; // callers write mDrawValue[0].mValues[0]
};
