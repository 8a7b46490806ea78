#pragma once
// The particle variants of Main.vs and Main.ps: quads, cables and ropes in the GUI vertex format
// (position, packed colour, texture coordinate) already in world space, textured and tinted by
// their vertex colour, unlit or lit by the lights around a point, blended as the transparent
// pass blends. Owned by Graphics, made by InitShaders. Main thread.

#include "Shared/Foundation/Matrix.h"

class CompiledShader;
struct InputLayoutEntry;

class ParticleShader
{
public:
  // 0, or -1 when one of the three shaders is missing.
  int Initialize(bool orderIndependentTransparency);
  // Identity world under the view and projection, the lights around the position when lit, the
  // layout and shaders, sampler 0 in pixel slot 0. The matrices' negative result, else 0.
  int Set(Fpt3 position, const Matrix& view, const Matrix& projection, bool lit);
  // The seam cables and ropes bind through (Graphics::mBindParticleShader): the camera's matrices,
  // variant 1 lit, 0 unlit.
  int BindForWorldQuads(Fpt3 litAt, int variant);

private:
  CompiledShader* mVertexShader = nullptr;
  CompiledShader* mUnlitPixelShader = nullptr;
  CompiledShader* mLitPixelShader = nullptr;
  InputLayoutEntry* mLayout = nullptr;
};
