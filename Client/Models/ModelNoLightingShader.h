#pragma once
// The unlit shader pair of the edit modes' overlays ("Model No Lighting.vs/.ps"): a texture at
// pixel slot 0 tinted by one colour, no lights, no fog. The vertex shader comes in two input
// forms, plain (position, normal, texture coordinate: model and world-quad vertices) and with
// tangents (NORMALMAP_INPUT); Set always binds the plain one. Owned by Graphics, made by
// InitShaders. Main thread.

#include "Client/Render/ConstantBuffer.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"

class CompiledShader;
struct InputLayoutEntry;

class ModelNoLightingShader
{
public:
  struct ColourBlock
  {
    float mColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  };

  // Requests both vertex forms with their layouts and the pixel shader, then makes the colour
  // block. 0, -1 when a shader is missing, or the block's negative result.
  int Initialize();
  // Sets the matrices (camera position 0), uploads the colour with alpha 1 to pixel constant
  // slot 0, binds the plain layout and both shaders and sampler 0 at pixel slot 0. The caller
  // binds the texture and draws. 0 or the matrices' negative result.
  int Set(const Matrix& world, const Matrix& view, const Matrix& projection, Fpt3 colour);
  void Release();

  CompiledShader* mVertexShader = nullptr;
  CompiledShader* mNormalMapVertexShader = nullptr;
  CompiledShader* mPixelShader = nullptr;
  InputLayoutEntry* mLayout = nullptr;
  InputLayoutEntry* mNormalMapLayout = nullptr;
  ConstantBuffer<ColourBlock> mColour;
};
