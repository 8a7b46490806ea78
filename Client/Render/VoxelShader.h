#pragma once
// The terrain shaders: Main.vs/Main.ps built for the single-material layer (VOXELMULTITEXTURE 0)
// and the blended layer (1), their input layouts over the 20- and 28-byte terrain vertices, the
// 256-entry material table (pixel slot 1: each material's top, side and bottom slices of the
// terrain array and its noise factor) and the terrain parameters (pixel slot 2). The light
// manager binds the lighting globals (slot 0) and the nearest lights (slot 8) per chunk. Each
// layer has a second pixel shader without the lights' loop for the chunks no light reaches. Owned
// by Graphics, made by InitShaders; the table is built at each game start. Main thread.

#include "Client/Render/ConstantBuffer.h"
#include "Client/Render/ShaderDefine.h"
#include "Platform/Gfx/GfxDescs.h"
#include "Platform/Gfx/GfxResource.h"

#include <array>
#include <cstdint>
#include <vector>

class CompiledShader;

class VoxelShader
{
public:
  static constexpr uint32_t kMaterialCount = 256;
  static constexpr uint32_t kMaterialSlot = 1;
  static constexpr uint32_t kParametersSlot = 2;

  struct Parameters
  {
    float mTextured = 0.0f; // 1 when the terrain array holds the materials' textures
    float mUnused[3] = {0.0f, 0.0f, 0.0f};
  };
  struct MaterialEntry
  {
    int32_t mTopSlice = 0;
    int32_t mSideSlice = 0;
    int32_t mBottomSlice = 0;
    float mNoiseFactor = 0.0f;
  };
  using MaterialTable = std::array<MaterialEntry, kMaterialCount>;

  // The input elements of the two layers, at the offsets the vertices hold them.
  static std::vector<GfxInputElement> SingleLayerElements();
  static std::vector<GfxInputElement> BlendedLayerElements();

  // Both shader pairs (the irradiance flag while "Lighting Quality" is below 2; the sun's shadow
  // filter fixed at that many taps a side), then both layouts and the parameter block. 0, -1 when
  // a shader is missing, or the failing result.
  int Initialize(int lightingQuality, int shadowFilterSize);
  // The single-material layer's layout and shaders, sampler 0 at pixel slot 0 and the shadow
  // comparison sampler at slot 1; with the lights' loop for chunks that lights reach, or without.
  void Bind(bool dynamicLights);
  void BindBlended(bool dynamicLights);
  // A layer's layout and vertex shader with no pixel shader: depth only (the pre-pass).
  void BindDepthOnly(bool blended = false);
  // Writes the parameter block (textured: the terrain array holds the materials' textures) and
  // binds it and the material table.
  int BindConstants(bool textured);
  // The table from the material manager's terrain records; materials past 256 get none (logged
  // once). 0 or the buffer's negative result.
  int BuildMaterialTable();
  int CreateMaterialBuffer(const MaterialTable& table);
  void Release();

private:
  int BuildPair(int layer, const std::vector<ShaderDefine>& defines);

  CompiledShader* mVertexShaders[2] = {nullptr, nullptr};
  CompiledShader* mPixelShaders[2] = {nullptr, nullptr};
  CompiledShader* mUnlitPixelShaders[2] = {nullptr, nullptr}; // without dynamic lights
  GfxPtr<GfxInputLayout> mLayouts[2];
  uint32_t mMaterialCount = 0;
  ConstantBuffer<MaterialEntry> mMaterials;
  ConstantBuffer<Parameters> mParameters;
};
