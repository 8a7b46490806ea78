#pragma once
// The water shaders: Main.vs/Main.ps built for the water surfaces of the terrain (24-byte
// vertices: position and normal) and for the water plane out to the horizon that the sky draws
// (the same layout over world-quad vertices). Their parameter block (pixel constant slot 1: the
// water material's slice of the terrain array, the projection's depth terms, the sun's strength
// and the water's colours) and their matrix block (vertex and pixel slot 2: world, camera, world
// x view x projection and the water time). The light manager binds the lighting globals (slot 0)
// and the nearest lights. Made anew at every game start. Main thread.

#include "Client/Render/ConstantBuffer.h"
#include "Client/Render/ShaderDefine.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"

#include <cstdint>
#include <vector>

class CompiledShader;
struct InputLayoutEntry;

class WaterShader
{
public:
  static constexpr uint32_t kParametersSlot = 1;
  static constexpr uint32_t kMatricesSlot = 2;
  // The water time grows this much at every Set.
  static constexpr float kTimeStep = 0.01f;

  enum Variant
  {
    eWater = 0,
    eHorizon = 1,
  };

  struct Parameters
  {
    int32_t mWaterSlice = 0;
    float mProjection33 = 0.0f; // the projection's depth scale and offset
    float mProjection43 = 0.0f;
    float mDepthFade = 2.0f;    // units of water depth over which the bed fades
    float mClearest = 0.6f;     // the least opacity of the surface
    float mReflectance = 0.06f; // reflectance seen straight down
    float mSunStrength = 1.0f;  // 3 x the sun colour's largest channel + 1
    float mUnused = 0.0f;
    float mShallow[4] = {0.02f, 0.037f, 0.06f, 0.0f};
    float mDeep[4] = {0.05f, 0.09f, 0.12f, 0.0f};
  };
  static_assert(sizeof(Parameters) == 64);

  struct Matrices
  {
    Matrix mWorld;  // each transposed
    Matrix mCamera;
    Matrix mWorldViewProjection;
    float mTime[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  };
  static_assert(sizeof(Matrices) == 208);

  // The defines of the water variant (the horizon adds WATERHORIZON): the feature level's, then
  // WATER, VERTEX_NORMAL, LIGHTING, MAX_LIGHTS 16, ENVMAPPING and MULTISAMPLE = the sample count.
  static std::vector<ShaderDefine> Defines(int msaaCount);
  // The parameter block for the water material's slice, the projection and the sun colour.
  static Parameters MakeParameters(int32_t waterSlice, const Matrix& projection, Fpt3 sunColour);
  // The slice of the "Water" material's top texture; 0 (logged once) when there is none.
  int32_t WaterSlice();

  // Both variants' shaders, the layout and both blocks. 0, or -1 when a shader is missing, or the
  // blocks' negative result.
  int Initialize(int msaaCount);
  // Refills and uploads the parameter block from the materials, the projection and the sun.
  void UpdateConstants();
  // Matrices, parameters, lights where the world matrix stands, the water time, samplers, the
  // layout and the variant's shaders. 0 or the matrices' negative result.
  int Set(const Matrix& world, const Matrix& view, const Matrix& projection, Variant variant);

  // The process-wide water time: 0 at start, +0.01 at every Set, never wrapped.
  static float Time();
  const Matrices& MatrixConstants() { return mMatrices[0]; }

private:
  CompiledShader* mVertexShaders[2] = {nullptr, nullptr};
  CompiledShader* mPixelShaders[2] = {nullptr, nullptr};
  InputLayoutEntry* mLayout = nullptr;
  ConstantBuffer<Parameters> mParameters;
  ConstantBuffer<Matrices> mMatrices;
  bool mNoWaterLogged = false;
};
