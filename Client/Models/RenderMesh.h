#pragma once
// One mesh of a drawn model: its textures, its range of the model's index buffer, its material
// kind and values, and what the kind asks of the renderer (shader kind, culling, passes, shadow
// alpha test). Owned by its RenderModel; the textures belong to the TextureManager. Main thread.

#include <cstdint>

class Texture;

// What the renderer derives from a mesh's material kind (the ShaderType a model file stores).
struct MeshKind
{
  int mShaderKind = 0;        // SHADER_MODEL 0 ... SHADER_FURTWOSIDED 5
  bool mCullBack = true;      // else drawn from both sides
  bool mOpaquePass = true;    // drawn in pass 0
  bool mTransparentPass = false; // drawn in pass 1
  bool mAlphaTestedShadow = false;
  bool mMultisampleUV = false;

  // The row of the kind; a kind outside the table is an eModel (the caller logs it).
  static const MeshKind& Of(int32_t materialKind);
  static bool IsKnown(int32_t materialKind) { return materialKind >= 0 && materialKind <= 6; }
};

class RenderMesh
{
public:
  // Whether the mesh is drawn in the pass; when it is, binds its textures, material values, pixel
  // permutation and raster state. multisampleUV tells the vertex permutation to pick.
  bool Bind(int pass, bool shadowReceiver, bool instanced, bool& multisampleUV) const;
  // For the kinds that cut out in shadows: sampler 0, the diffuse texture and the shadow shader's
  // cut-out pixel shader, and true (the caller unbinds it after the draw). Else nothing: depth
  // only.
  bool BindShadowCutOut() const;
  // Which permutation the mesh's pass would bind: -1 when the pass does not draw it.
  int PixelPosition(int pass, bool shadowReceiver, bool instanced) const;
  int NormalMapVariant() const;

  Texture* mDiffuse = nullptr;
  Texture* mNormalMap = nullptr;
  Texture* mMetalness = nullptr;
  Texture* mRoughness = nullptr;
  bool mCompressedNormalMap = false;
  uint32_t mFirstIndex = 0;
  uint32_t mIndexCount = 0;
  int32_t mMaterialKind = 0;
  float mMaterialValues[2] = {0.0f, 0.0f};
};
