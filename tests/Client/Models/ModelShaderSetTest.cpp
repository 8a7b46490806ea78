// Which defines each model permutation carries and where a draw finds it in the tables.

#include "Client/Models/ModelShaderSet.h"
#include "Client/Models/RenderMesh.h"
#include "Shared/Model/ModelPart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Packs the features of a mesh and a pass into positions in the shader tables, turns such
// positions back into define lists, and compares both with fixed numbers and names. The helpers
// reduce a define list to what a test needs: whether one name is present, or the names in order.
// Settings travel separately in ModelShaderOptions, so the same position can give different
// defines. The last test enters from the other side, through RenderMesh, and checks that a
// material kind lands in the same numbering.
bool Has(const std::vector<ShaderDefine>& defines, const std::string& name)
{
  return std::any_of(defines.begin(), defines.end(), [&](const ShaderDefine& d) { return d.mName == name; });
}

// Keeps the order of the defines, so a comparison with a literal list fails on a reordered define
// as well as on a missing or extra one.
std::vector<std::string> Names(const std::vector<ShaderDefine>& defines)
{
  std::vector<std::string> names;
  for (const ShaderDefine& define : defines)
    names.push_back(define.mName);
  return names;
}

// The shadow filter size is not set here, so a test that depends on it assigns it afterwards.
ModelShaderOptions Options(int environment, int lighting, bool oit = true)
{
  return {environment, lighting, oit, true};
}
} // namespace

TEST(ModelShaderSetTest, PixelPositionOfAnInstancedTwoSidedFurMesh)
{
  // The kind contributes 5 * 48 = 240 and the transparent pass 1, which leaves 332 for instancing
  // and the other features.
  EXPECT_EQ(ModelShaderSet::PixelPosition(true, 5, true, 2, true, false, 1), 573);
  ModelShaderOptions options = Options(0, 0);
  options.mShadowFilterSize = 1;
  // The caller's base defines come back at the front of the list, ahead of those the position
  // adds.
  std::vector<ShaderDefine> defines = ModelShaderSet::PixelDefines({{"FEATURELEVEL", "110"}}, 573, options);
  EXPECT_EQ(Names(defines),
            (std::vector<std::string>{"FEATURELEVEL", "VERTEX_UV", "VERTEX_NORMAL", "LIGHTING", "INSTANCED", "MAX_LIGHTS",
                                      "MAX_OBJECT_LIGHTS", "ENVMAPPING", "IRRADIANCEMAPPING", "SHADER_FURTWOSIDED",
                                      "MULTISAMPLEUV", "SHADOW", "SHADOW_FILTER", "NORMALMAP", "COMPRESSEDNORMALMAP",
                                      "ROUGHNESSTEXTURE", "ORDERINDEPENDANTTRANSPARENCY"}));
  for (const ShaderDefine& define : defines)
  {
    // A define that only switches something on has the value "0"; the four named here carry a
    // value of their own.
    bool flag = define.mName != "FEATURELEVEL" && define.mName != "MAX_LIGHTS" && define.mName != "MAX_OBJECT_LIGHTS" &&
                define.mName != "SHADOW_FILTER";
    EXPECT_TRUE(!flag || define.mValue == "0") << define.mName;
    if (define.mName == "SHADOW_FILTER")
      EXPECT_EQ(define.mValue, "1");
  }
  // A mesh that receives no shadow has no filter to fix.
  const int unshadowed = ModelShaderSet::PixelPosition(true, 5, false, 2, true, false, 1);
  EXPECT_FALSE(Has(ModelShaderSet::PixelDefines({}, unshadowed, options), "SHADOW_FILTER"));
}

TEST(ModelShaderSetTest, VertexPositionsAndTheirDefines)
{
  // Positions run in blocks of six per vertex form, with the tangent level counting in twos and
  // the last flag in ones: 12 + 2 * 1 = 14 for instanced, 6 + 2 * 2 + 1 = 11 for skinned.
  EXPECT_EQ(ModelShaderSet::VertexPosition(ModelShaderSet::eInstanced, 0, false), 12);
  EXPECT_EQ(ModelShaderSet::VertexPosition(ModelShaderSet::eInstanced, 1, false), 14);
  EXPECT_EQ(ModelShaderSet::VertexPosition(ModelShaderSet::eSkinned, 2, true), 11);
  EXPECT_EQ(ModelShaderSet::TangentLevel(true, true), 2);
  EXPECT_EQ(ModelShaderSet::TangentLevel(true, false), 1);
  // The second argument counts only when the first is true.
  EXPECT_EQ(ModelShaderSet::TangentLevel(false, true), 0);
  // Both settings at 3 keep the environment and irradiance defines out, so the list shows what
  // position 11 brings by itself.
  EXPECT_EQ(Names(ModelShaderSet::VertexDefines({}, 11, Options(3, 3))),
            (std::vector<std::string>{"VERTEX_UV", "VERTEX_NORMAL", "LIGHTING", "MAX_LIGHTS", "SKINNED",
                                      "VERTEX_NORMALMAP", "NORMALMAP", "MULTISAMPLEUV"}));
  std::vector<ShaderDefine> instanced = ModelShaderSet::VertexDefines({}, 14, Options(3, 3));
  EXPECT_TRUE(Has(instanced, "INSTANCED"));
  EXPECT_TRUE(Has(instanced, "VERTEX_NORMALMAP"));
  // Tangent level 1 brings VERTEX_NORMALMAP without NORMALMAP; level 2, as in position 11 above,
  // brings both.
  EXPECT_FALSE(Has(instanced, "NORMALMAP"));
  EXPECT_FALSE(Has(instanced, "SKINNED"));
}

// "Environment Mapping" and "Lighting Quality": 0 maps every permutation, 1 and 2 only the plain
// and skinned ones, 3 none.
TEST(ModelShaderSetTest, SettingsPlaceTheEnvironmentAndIrradianceDefines)
{
  struct Case
  {
    int mSetting;
    bool mPlain;
    bool mInstanced;
  };
  for (const Case& c : {Case{0, true, true}, Case{1, true, false}, Case{2, true, false}, Case{3, false, false}})
  {
    const int plainPixel = ModelShaderSet::PixelPosition(false, 0, false, 0, false, false, 0);
    const int instancedPixel = ModelShaderSet::PixelPosition(true, 0, false, 0, false, false, 0);
    for (bool environment : {true, false})
    {
      // The setting that is not under test stays at 3, which maps nothing, so the two cannot mask
      // each other.
      ModelShaderOptions options = environment ? Options(c.mSetting, 3) : Options(3, c.mSetting);
      const char* name = environment ? "ENVMAPPING" : "IRRADIANCEMAPPING";
      EXPECT_EQ(Has(ModelShaderSet::PixelDefines({}, plainPixel, options), name), c.mPlain) << c.mSetting << name;
      EXPECT_EQ(Has(ModelShaderSet::VertexDefines({}, 0, options), name), c.mPlain) << c.mSetting << name;
      EXPECT_EQ(Has(ModelShaderSet::PixelDefines({}, instancedPixel, options), name), c.mInstanced)
        << c.mSetting << name;
      EXPECT_EQ(Has(ModelShaderSet::VertexDefines({}, 12, options), name), c.mInstanced) << c.mSetting << name;
    }
  }
}

TEST(ModelShaderSetTest, TransparentPassBlendsWithoutOrderIndependentTransparency)
{
  // The pass is the lowest part of a pixel position, so the odd positions are the transparent ones
  // and this loop visits all of them.
  for (int position = 1; position < ModelShaderSet::kPixelShaders; position += 2)
  {
    std::vector<ShaderDefine> defines = ModelShaderSet::PixelDefines({}, position, Options(0, 0, false));
    EXPECT_TRUE(Has(defines, "ALPHABLENDING")) << position;
    EXPECT_FALSE(Has(defines, "ORDERINDEPENDANTTRANSPARENCY")) << position;
  }
  EXPECT_FALSE(Has(ModelShaderSet::PixelDefines({}, 0, Options(0, 0, false)), "ALPHABLENDING"));
}

// Which material kinds draw in which pass, and the kind a damaged model file's mesh draws as.
TEST(ModelShaderSetTest, MaterialKindsDrawInTheirPasses)
{
  struct Case
  {
    int32_t mKind;
    bool mOpaque;
    bool mTransparent;
    int mShaderKind;
  };
  // 7 and -3 match no known kind and fall back to the plain opaque shader, so they still give a
  // usable table position.
  const Case cases[] = {{eModel, true, false, 0},        {eLeaf, true, false, 1},  {eSprite, true, false, 2},
                        {eGlass, false, true, 3},        {eModelTwoSided, true, false, 0},
                        {eFur, true, true, 4},           {eFurTwoSided, true, true, 5},
                        {7, true, false, 0},             {-3, true, false, 0}};
  for (const Case& c : cases)
  {
    RenderMesh mesh;
    mesh.mMaterialKind = c.mKind;
    // A negative position means that the mesh is not drawn in that pass.
    EXPECT_EQ(mesh.PixelPosition(0, false, false) >= 0, c.mOpaque) << c.mKind;
    EXPECT_EQ(mesh.PixelPosition(1, false, false) >= 0, c.mTransparent) << c.mKind;
    // Fur draws in both passes and has its opaque position compared. Glass has only pass 1, which
    // gives 48 * 3 + 1 = 145.
    int pass = c.mOpaque ? 0 : 1;
    EXPECT_EQ(mesh.PixelPosition(pass, false, false), 48 * c.mShaderKind + pass) << c.mKind;
  }
  // Both kinds use shader kind 0, so culling has to carry the difference between them.
  EXPECT_TRUE(MeshKind::Of(eModel).mCullBack);
  EXPECT_FALSE(MeshKind::Of(eModelTwoSided).mCullBack);
}
