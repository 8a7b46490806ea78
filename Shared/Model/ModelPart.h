#pragma once
// One material part of a model: its triangles, shader, textures and free-form data.
// Owned by its Model; the owner's thread.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Shared/Foundation/GenericTypeContainer.h"
#include "Shared/Foundation/Matrix.h"

// How the renderer draws a part; the values are stored in model files.
enum ShaderType : int32_t
{
  eModel = 0,
  eLeaf = 1,
  eSprite = 2,
  eGlass = 3,
  eModelTwoSided = 4,
  eFur = 5,
  eFurTwoSided = 6,
};

class ModelPart
{
public:
  // The texture slots in the order the model file stores them.
  enum TextureSlot
  {
    eTexture,
    eNormalMap,
    eRoughnessMap,
    eMetallicMap,
    eRoughnessMetallicMap,
    eEmissiveMap,
    eAmbientOcclusionMap,
    eTextureSlotCount,
  };

  std::vector<uint32_t> mIndices; // three per triangle, into the model's vertices
  int32_t mShaderType = eModel;
  // Empty when absent, else prefixed with the model's folder.
  std::array<std::string, eTextureSlotCount> mTextures;
  float mRoughness = 0.0f;
  float mMetalness = 0.0f;
  Matrix mMatrix;
  // Its bool "Collision with player" (or the model's when the part has none) decides whether
  // world objects give the part a physics body.
  GenericTypeContainer mExtraData;
};
