// Scenes and meshes into parts: files through the importer, and scenes built in memory where a
// rule needs an exact case.

#include "Tekkel/Convert/MeshReader.h"

#include <cmath>

#include <gtest/gtest.h>

#include "ConversionRun.h"
#include "ModelFixtures.h"
#include "SceneFixtures.h"
#include "Support/LogCapture.h"

namespace MeshConversionTests
{

namespace
{
// The log capture brings its own folder, which takes both the source files a test writes and the
// models converted from them.
class MeshConversionTest : public testing::Test
{
protected:
  // A job from a file of the test folder into models/<output>.
  ModelData Job(const std::string& input, const std::string& output)
  {
    ModelData job;
    job.mInputFilename = mLog.Folder().File(input);
    job.mOutputFilename = GameModels::OutputPath(mLog.Folder(), output);
    return job;
  }

  LogCapture mLog;
};

void ExpectNear(Fpt3 a, Fpt3 b)
{
  EXPECT_NEAR(a.mX, b.mX, 1e-5f);
  EXPECT_NEAR(a.mY, b.mY, 1e-5f);
  EXPECT_NEAR(a.mZ, b.mZ, 1e-5f);
}

// The direction a triangle faces by its winding, the first two corners' way round.
Fpt3 WindingNormal(const Model& model, const ModelPart& part, size_t triangle)
{
  const Fpt3 p0 = model.mVertices[part.mIndices[3 * triangle]].mPosition;
  const Fpt3 p1 = model.mVertices[part.mIndices[3 * triangle + 1]].mPosition;
  const Fpt3 p2 = model.mVertices[part.mIndices[3 * triangle + 2]].mPosition;
  // The length is twice the triangle's area, so callers may rely on the direction but not on a
  // unit length. Corners (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, 0, 1).
  return (p1 - p0).CrossProduct(p2 - p0);
}
} // namespace

TEST_F(MeshConversionTest, CubeIsMirroredInXWeldedAndBounded)
{
  ModelFixtures::WriteObjCube(mLog.Folder(), "cube.obj");
  ModelData job = Job("cube.obj", "cube.tkel");
  // Of takes the job by reference; other tests read the counts the conversion leaves in it.
  ConversionRun run = ConversionRun::Of(job);
  ASSERT_TRUE(run.mWritten) << run.mConsole;
  EXPECT_TRUE(run.Printed("Reading Mesh: " + job.mInputFilename + "\n")) << run.mConsole;
  EXPECT_TRUE(run.Printed("Reading mesh: Cube\n"));
  // Twelve triangles have 36 corners. A cube corner has a different normal on each of its three
  // sides and cannot weld across them, which leaves 4 vertices on each of 6 sides.
  EXPECT_TRUE(run.Printed("Starting vertex count: 36 ending vertex count: 24\n"));
  EXPECT_TRUE(run.Printed("Mesh written: " + job.mOutputFilename + "\n"));

  GameModels game(mLog.Folder());
  // From here on the checks look at the written file as loaded through GameModels, not at the job
  // in memory.
  Model* model = game.Get("cube.tkel");
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->mParts.size(), 1u);
  EXPECT_EQ(model->mParts[0].mIndices.size(), 36u);
  EXPECT_EQ(model->mVertexCount, 24);
  // The x range is negative because of the mirror: -3 to -1 stands for 1 to 3 in the source.
  ExpectNear(model->mBounds.mMin, {-3, -1, -1});
  ExpectNear(model->mBounds.mMax, {-1, 1, 1});
  ExpectNear(model->mBounds.mCentre, {-2, 0, 0});
  // From the origin to the farthest corner (-3, 1, 1): sqrt(9 + 1 + 1). The centre radius below
  // starts at (-2, 0, 0), with half sizes of 1.
  EXPECT_NEAR(model->mBounds.mRadius, std::sqrt(11.0f), 1e-5f);
  EXPECT_NEAR(model->mBounds.mCentreRadius, std::sqrt(3.0f), 1e-5f);
  // The mirror turns every triangle inside out and the winding swap turns it back.
  const ModelPart& part = model->mParts[0];
  // The sign of the dot product tells whether the winding agrees with the stored normal; a
  // triangle left inside out would give a negative value.
  for (size_t t = 0; t < 12; ++t)
    EXPECT_GT(WindingNormal(*model, part, t).Dot(model->mVertices[part.mIndices[3 * t]].mNormal), 0.0f) << t;
  EXPECT_EQ(model->mParts[0].mMatrix, Matrix());
  EXPECT_FALSE(mLog.Contains("Error"));
}

TEST_F(MeshConversionTest, TwoMaterialsSplitOneMeshIntoTwoParts)
{
  ModelFixtures::WriteTwoMaterialQuad(mLog.Folder(), "quad.gltf");
  ModelData job = Job("quad.gltf", "quad.tkel");
  ConversionRun run = ConversionRun::Of(job);
  ASSERT_TRUE(run.mWritten) << run.mConsole;
  EXPECT_TRUE(run.Printed("Default Texture for mesh is wood.dds\nDefault Texture for mesh is stone.dds\n"))
    << run.mConsole;
  EXPECT_TRUE(run.Printed("Spliting mesh into 2 parts\n"));
  // Parts outnumber meshes here: both parts came from mesh 0, and mPartSourceMesh records that for
  // each part.
  EXPECT_EQ(job.mMeshCount, 1);
  EXPECT_EQ(job.mPartSourceMesh, (std::vector<int32_t>{0, 0}));

  GameModels game(mLog.Folder());
  Model* model = game.Get("quad.tkel");
  ASSERT_NE(model, nullptr);
  // Both parts index one shared vertex array, so corners can weld across the border between
  // materials.
  ASSERT_EQ(model->mParts.size(), 2u);
  for (const ModelPart& part : model->mParts)
  {
    EXPECT_EQ(part.mIndices.size(), 3u);
    // The mesh's texture is the last one its materials name.
    EXPECT_EQ(part.mTextures[ModelPart::eTexture], "models\\stone.dds");
  }
  // The quad's two triangles share their diagonal.
  EXPECT_EQ(model->mVertexCount, 4);
}

TEST_F(MeshConversionTest, AssimpTestModelsConvertAndLoad)
{
  struct Case
  {
    const char* file;
    size_t parts;
    size_t triangles;
    const char* console;
  };
  // The last literal is split before its final 1 because a hex escape takes in every hex digit
  // that follows it, and 1 would be read as part of the byte.
  const Case cases[] = {
    {"FBX/box.fbx", 1, 12, "FBX file format version for file '/usr/share/assimp/models/FBX/box.fbx' is 7.4.0\n\n"
                           "    Number of Animation Stacks: 0\n"},
    {"FBX/cubes_with_names.fbx", 4, 420, "Reading mesh: Cube2\nReading mesh: \xD0\x9A\xD1\x83\xD0\xB1" "1\n"},
  };
  for (const Case& c : cases)
  {
    ModelData job;
    job.mInputFilename = std::string("/usr/share/assimp/models/") + c.file;
    job.mOutputFilename = GameModels::OutputPath(mLog.Folder(), "fixture.tkel");
    ConversionRun run = ConversionRun::Of(job);
    ASSERT_TRUE(run.mWritten) << run.mConsole;
    EXPECT_TRUE(run.Printed(c.console)) << run.mConsole;
    GameModels game(mLog.Folder());
    Model* model = game.Get("fixture.tkel");
    ASSERT_NE(model, nullptr) << c.file;
    EXPECT_EQ(model->mParts.size(), c.parts) << c.file;
    size_t triangles = 0;
    // Triangles are summed over the parts, since the second file spreads its 420 over four of
    // them.
    for (const ModelPart& part : model->mParts)
      triangles += part.mIndices.size() / 3;
    EXPECT_EQ(triangles, c.triangles) << c.file;
    EXPECT_TRUE(model->mBones.empty());
    // A box that was never grown from the vertices would not have its minimum below its maximum.
    EXPECT_LT(model->mBounds.mMin.mX, model->mBounds.mMax.mX);
  }
}

TEST_F(MeshConversionTest, MeshSettingsApplyOnePerPartAndSkipWholeMeshes)
{
  SourceScene scene = SceneFixtures::Empty();
  for (const char* name : {"Skipped", "Trunk", "Leaves"})
    SceneFixtures::AddMesh(scene, SceneFixtures::AddNode(scene, name, 0), 1);
  // Leaves has two materials: two parts from one mesh.
  SceneFixtures::AddMesh(scene, 3, 1, 1);
  scene.mMaterials.resize(2);
  ModelData job;
  MeshSettings skip;
  skip.mSkipImport = true;
  MeshSettings bark;
  bark.mTexture = "Bark.dds";
  bark.mRoughness = 0.25f;
  MeshSettings leaf;
  leaf.mShaderType = eLeaf;
  leaf.mExtraData.AddBool("Collision with player", false);
  MeshSettings unused;
  unused.mTexture = "Unused.dds";
  // Settings are used up in order, one per part: the first drops Skipped, the second goes to
  // Trunk, and Leaves takes two because it becomes two parts. The fifth has nothing left to apply
  // to.
  job.mMeshSettings = {skip, bark, leaf, leaf, unused};

  std::string console;
  ASSERT_TRUE(SceneFixtures::Convert(job, scene, {}, &console));
  EXPECT_EQ(console.find("Reading mesh: Skipped"), std::string::npos);
  EXPECT_NE(console.find("Overriding texture with: Bark.dds\n"), std::string::npos);
  EXPECT_NE(console.find("Spliting mesh into 2 parts\n"), std::string::npos);
  // Four of the five entries were consumed, so the index rests on the unused one.
  EXPECT_EQ(job.mNextMeshSettings, 4);
  // A skipped mesh is not counted, so Trunk is mesh 0 and both parts of Leaves belong to mesh 1.
  EXPECT_EQ(job.mMeshCount, 2);
  EXPECT_EQ(job.mPartSourceMesh, (std::vector<int32_t>{0, 1, 1}));
  ASSERT_EQ(job.mParts.size(), 3u);
  EXPECT_EQ(job.mParts[0].mTexture, "Bark.dds");
  EXPECT_EQ(job.mParts[0].mRoughness, 0.25f);
  // Derived from the overriding Bark.dds, since the settings name no normal map of their own.
  EXPECT_EQ(job.mParts[0].mNormalMap, "Bark_normal.dds");
  for (size_t i : {1u, 2u})
  {
    EXPECT_EQ(job.mParts[i].mMeshName, "Leaves");
    EXPECT_EQ(job.mParts[i].mShaderType, eLeaf);
    // The leaf settings do not set a roughness, so the default of 0.8 reaches the part.
    EXPECT_EQ(job.mParts[i].mRoughness, 0.8f);
    EXPECT_EQ(job.mParts[i].mExtraData.mEntries.size(), 1u);
  }
}

TEST_F(MeshConversionTest, TextureOverridesDeriveTheirMapNames)
{
  struct Case
  {
    const char* texture;
    const char* base;
  };
  // The extension is dropped whatever its case, and a name without one is used whole. An empty
  // name is the edge case: the part keeps scene.dds, but its map names are still built, from an
  // empty base.
  for (const Case& c : {Case{"Rock.dds", "Rock"}, Case{"Rock.DDS", "Rock"}, Case{"Rock", "Rock"}, Case{"", ""}})
  {
    MeshSettings settings;
    settings.mTexture = c.texture;
    Tekkel::ModelPart part;
    part.mTexture = "scene.dds";
    testing::internal::CaptureStdout();
    MeshReader::ApplyMeshSettings(settings, part);
    testing::internal::GetCapturedStdout();
    const std::string base = c.base;
    EXPECT_EQ(part.mTexture, *c.texture ? c.texture : "scene.dds");
    EXPECT_EQ(part.mNormalMap, base + "_normal.dds");
    EXPECT_EQ(part.mRoughnessMap, base + "_roughness.dds");
    EXPECT_EQ(part.mMetallicMap, base + "_metallic.dds");
    EXPECT_EQ(part.mAmbientOcclusionMap, base + "_ambient_occlusion.dds");
    EXPECT_EQ(part.mEmissiveMap, base + "_emissive.dds");
    EXPECT_EQ(part.mRoughnessMetallicMap, base + "_roughness_metallic");
  }
  MeshSettings settings;
  settings.mTextureNormalmap = "Flat.dds";
  settings.mTextureEmissive = "Glow.dds";
  Tekkel::ModelPart part;
  testing::internal::CaptureStdout();
  MeshReader::ApplyMeshSettings(settings, part);
  // A map named in the settings wins over the derived name. The settings name no main texture, so
  // no line about one is printed.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Overriding normal map texture with: Flat.dds\nOverriding emissive texture with: Glow.dds\n");
  EXPECT_EQ(part.mNormalMap, "Flat.dds");
  EXPECT_EQ(part.mEmissiveMap, "Glow.dds");
}

TEST_F(MeshConversionTest, TextureFileNamesBecomeDdsNamesWithoutFolders)
{
  // The folder ends at the last slash of either kind, and just the last extension is replaced. The
  // dot in art.v2 belongs to a folder, so plain counts as having no extension. Assimp names
  // embedded textures with a star and a number, and such a name passes through unchanged.
  EXPECT_EQ(MeshReader::TextureName("C:\\art\\wood.tga"), "wood.dds");
  EXPECT_EQ(MeshReader::TextureName("textures/bark.final.png"), "bark.final.dds");
  EXPECT_EQ(MeshReader::TextureName("art.v2\\plain"), "plain");
  EXPECT_EQ(MeshReader::TextureName("*0"), "*0");
}

TEST_F(MeshConversionTest, NodeTransformsPlaceStaticMeshesOnceAndAnimatedPartsByTheirMatrix)
{
  SourceScene scene = SceneFixtures::Empty();
  SceneFixtures::AddMesh(scene, SceneFixtures::AddNode(scene, "Moved", 0, {5, 0, 0}), 1);
  // For a static mesh the flag changes nothing: either way the node's offset reaches the vertices
  // exactly once. The triangle spans 5 to 6 in x, which the mirror turns into -6 to -5.
  for (bool ignoreTransforms : {false, true})
  {
    ModelData job;
    job.mIgnoreMeshTransforms = ignoreTransforms;
    ASSERT_TRUE(SceneFixtures::Convert(job, scene));
    // (5, 0, 0) + (0, 0, 0), mirrored in x.
    EXPECT_EQ(job.mBounds.mMax.mX, -5.0f) << ignoreTransforms;
    EXPECT_EQ(job.mBounds.mMin.mX, -6.0f) << ignoreTransforms;
  }
  // One animation changes the route: the offset now stays in the part's matrix and is not baked
  // into the vertices.
  SceneFixtures::AddAnimation(scene, "Still", 0.0);
  for (bool ignoreTransforms : {false, true})
  {
    ModelData job;
    job.mIgnoreMeshTransforms = ignoreTransforms;
    ASSERT_TRUE(SceneFixtures::Convert(job, scene));
    // Here the flag does matter. Without the node's transform the matrix stays at 0, otherwise it
    // holds the mirrored offset of -5, and the bounds follow it.
    EXPECT_EQ(job.mParts[0].mMatrix.mPos.mX, ignoreTransforms ? 0.0f : -5.0f);
    EXPECT_EQ(job.mBounds.mMax.mX, ignoreTransforms ? 0.0f : -5.0f);
  }
}

TEST_F(MeshConversionTest, SeveralUVSetsWarnOnceAndTheLastIsUsed)
{
  SourceScene scene = SceneFixtures::Empty();
  SourceMesh& mesh = SceneFixtures::AddMesh(scene, SceneFixtures::AddNode(scene, "Lit", 0), 2);
  // A second set beside the one AddMesh made, with one entry for each of the six corners of two
  // triangles.
  mesh.mUVSets.push_back(std::vector<std::array<float, 2>>(6, {0.25f, 0.75f}));
  ModelData job;
  ASSERT_TRUE(SceneFixtures::Convert(job, scene));
  // The first and last finds agree when the message occurs once, but also when it is missing,
  // which is why the next check asks for it.
  EXPECT_EQ(mLog.Text().find("Importer does not support multiple sets of UVs, only one will be used."),
            mLog.Text().rfind("Importer does not support multiple sets of UVs, only one will be used."));
  EXPECT_TRUE(mLog.Contains("Error: Importer does not support multiple sets of UVs, only one will be used."));
  for (const ModelVertex& vertex : job.mVertices)
  {
    EXPECT_EQ(vertex.mU, 0.25f);
    // The second set's v of 0.75 is flipped to 1 - 0.75 = 0.25, while u stays as it was.
    EXPECT_EQ(vertex.mV, 0.25f);
  }
}

TEST_F(MeshConversionTest, NonTrianglesEndTheMeshAndTheJobGoesOn)
{
  SourceScene scene = SceneFixtures::Empty();
  SourceMesh& mesh = SceneFixtures::AddMesh(scene, SceneFixtures::AddNode(scene, "Lines", 0), 3);
  // The second face becomes a line.
  mesh.mFaceSizes = {3, 2, 3, 1};
  // The sizes 3 + 2 + 3 + 1 still add up to these nine corners, so the scene itself stays
  // consistent and the conversion gets as far as the line.
  mesh.mFaceCorners = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  ModelData job;
  // A mesh with other polygons logs an error but does not fail the job.
  EXPECT_TRUE(SceneFixtures::Convert(job, scene));
  EXPECT_TRUE(mLog.Contains("TkelWriter::ReadPolygons"));
  EXPECT_TRUE(mLog.Contains("Error: Model has non triangular polygons."));
  ASSERT_EQ(job.mParts.size(), 1u);
  // The triangle before the line is kept. Reading stops there, so the third face is lost although
  // it is a triangle too.
  EXPECT_EQ(job.mParts[0].mIndices.size(), 3u);
}

} // namespace MeshConversionTests
