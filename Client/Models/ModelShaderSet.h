#pragma once
// Every lit model is drawn with Main.vs and Main.ps built into a fixed table of permutations: 18
// vertex shaders (plain, skinned or instanced; without tangents, with tangents, with a normal
// map; with or without multisample texture coordinates) and 576 pixel shaders (instanced, shader
// kind, shadow receiver, normal-map variant, roughness and metalness textures, pass). All are
// requested when a game starts; the vertex shaders compile then, the pixel shaders when first
// bound. The set also owns the two instanced input layouts and the 64 KiB bone block (vertex
// constant slot 2), and binds the vertex permutation of a static, skinned or instanced draw.
// Owned by Graphics, made by InitShaders. Main thread.

#include "Client/Render/ShaderDefine.h"
#include "Client/Shadows/CascadedShadowMap.h"
#include "Platform/Gfx/GfxResource.h"
#include "Shared/Foundation/Matrix.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class CompiledShader;
class LightList;
struct InputLayoutEntry;
struct LightGlobals;

// What a permutation's defines depend on besides its position in the table.
struct ModelShaderOptions
{
  int mEnvironmentMapping = 0; // "Environment Mapping", 0 (highest) to 3
  int mLightingQuality = 0;    // "Lighting Quality", 0 (highest) to 3
  bool mOrderIndependentTransparency = true;
  bool mMultisampleUV = true;
  // The sun's shadow filter's taps a side (Graphics::ShadowFilterSize), fixed in the shadow
  // receivers' pixel shaders.
  int32_t mShadowFilterSize = CascadedShadowMap::kKernelSize;
};

class ModelShaderSet
{
public:
  static constexpr int kVertexShaders = 18;
  static constexpr int kPixelShaders = 576;
  static constexpr int kLayouts = 9;
  static constexpr uint32_t kMaxBones = 1024;
  static constexpr uint32_t kBoneSlot = 2;
  enum Variant
  {
    ePlain = 0,
    eSkinned = 1,
    eInstanced = 2,
  };

  // 0 no tangents; 1 tangents; 2 tangents and a normal map.
  static int TangentLevel(bool hasTangents, bool hasNormalMap);
  static int VertexPosition(int variant, int tangentLevel, bool multisampleUV);
  // normalMapVariant: 0 none, 1 normal map, 2 two-channel normal map.
  static int PixelPosition(bool instanced, int shaderKind, bool shadowReceiver, int normalMapVariant, bool roughness,
                           bool metalness, int pass);
  // The define lists, after the base list the caller starts them with (the feature level).
  static std::vector<ShaderDefine> VertexDefines(std::vector<ShaderDefine> base, int position,
                                                 const ModelShaderOptions& options);
  static std::vector<ShaderDefine> PixelDefines(std::vector<ShaderDefine> base, int position,
                                                const ModelShaderOptions& options);

  ModelShaderSet() = default;
  ~ModelShaderSet();
  ModelShaderSet(const ModelShaderSet&) = delete;
  ModelShaderSet& operator=(const ModelShaderSet&) = delete;

  // Requests every permutation with the settings' options, makes the bone block (identity
  // matrices) and the instanced layouts. 0, -1 when a permutation is missing, or the device's
  // negative result.
  int Initialize(const ModelShaderOptions& options);
  void Release();

  // A static draw: matrices, the lights around the world position, layout and vertex shader,
  // sampler 0 in pixel slot 0. Negative when the matrices could not be set.
  int Set(const Matrix& world, const Matrix& view, const Matrix& projection, bool hasTangents, bool hasNormalMap,
          bool multisampleUV);
  // A skinned draw: the bones, matrices, then the lights: with an explicit light only that (the
  // avatar preview), else those around the world position.
  int SetSkinned(const Matrix& world, const Matrix& view, const Matrix& projection, std::span<const Matrix> bones,
                 bool hasTangents, bool hasNormalMap, bool multisampleUV, const LightGlobals* explicitLight);
  // An instanced draw with the camera's matrices (instances carry their world matrices).
  int SetInstanced(bool hasTangents, bool hasNormalMap, bool multisampleUV);
  // Writes the bones (transposed, at most kMaxBones) and binds the block to vertex slot 2.
  void UploadBones(std::span<const Matrix> bones);

  CompiledShader* PixelShader(int position) const { return mPixelShaders[position]; }
  CompiledShader* VertexShader(int position) const { return mVertexShaders[position]; }
  GfxInputLayout* Layout(int index) const;
  bool MultisampleUV() const { return mOptions.mMultisampleUV; }

private:
  int CreateInstancedLayout(int index, int vertexPosition);
  // The input layout and vertex shader, sampler 0 in pixel slot 0 and, for the static and
  // instanced draws (not the skinned ones), the shadow comparison sampler in slot 1.
  void Bind(int layout, int vertexPosition, bool shadowSampler);

  ModelShaderOptions mOptions;
  std::array<InputLayoutEntry*, kLayouts> mLayouts{};
  std::array<GfxPtr<GfxInputLayout>, 2> mInstancedLayouts;
  std::array<CompiledShader*, kVertexShaders> mVertexShaders{};
  std::array<CompiledShader*, kPixelShaders> mPixelShaders{};
  std::vector<Matrix> mBones;
  GfxPtr<GfxBuffer> mBoneBuffer;
};
