/*
 * Runs the importer over real, damaged and hand-built files and checks both the scenes and the
 * errors it hands back. Scenes are compared through the bytes SceneStream writes for them, so one
 * comparison covers whatever the stream carries. The same bytes, cut at many places, then test the
 * reading side. The last case skips files altogether and breaks a small valid scene one rule at a
 * time to see what SourceScene::Fault reports.
 */
#include "Tekkel/Import/SceneImporter.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Shared/Foundation/PacketData.h"
#include "Support/TempFolder.h"
#include "Tekkel/ModelFixtures.h"
#include "Tekkel/Import/AssimpReader.h"
#include "Tekkel/Import/AxisSystem.h"
#include "Tekkel/Import/SceneStream.h"
#include "Tekkel/Import/SourceScene.h"

namespace
{
// An absolute folder outside the tests: the cases that read from it need these models installed
// there.
const std::string kModels = "/usr/share/assimp/models/";

std::string Streamed(const SourceScene& scene)
{
  PacketData out;
  SceneStream::Write(scene, out);
  return std::string(out.mData.begin(), out.mData.end());
}
} // namespace

TEST(SceneImporterTest, FbxFileGivesItsNodesParentsFirstItsTrianglesAndItsAxes)
{
  // Import returns one result per file in a temporary vector, so the single result is moved out
  // before the vector goes.
  ImportedScene imported = std::move(SceneImporter::Import({kModels + "FBX/box.fbx"}).front());
  ASSERT_TRUE(imported.mRead) << imported.mError;
  const SourceScene& scene = imported.mScene;
  EXPECT_TRUE(scene.mFbx);
  EXPECT_EQ(scene.mFbxVersion, 7400);
  // The file says y up, front +z, right +x.
  EXPECT_EQ(scene.mAxisConversion, AxisSystem::YUp().ToToolAxes());
  ASSERT_EQ(scene.mNodes.size(), 2u);
  EXPECT_EQ(scene.mNodes[1].mName, "root");
  EXPECT_EQ(scene.mNodes[1].mParent, 0);
  ASSERT_EQ(scene.mMeshes.size(), 1u);
  // Twelve triangles, two for each side of the box. Their corners do not share positions, hence 36
  // below.
  EXPECT_EQ(scene.mMeshes[0].mFaceSizes, std::vector<uint32_t>(12, 3));
  EXPECT_EQ(scene.mMeshes[0].mPositions.size(), 36u);
  EXPECT_EQ(scene.Fault(), "");
}

TEST(SceneImporterTest, ChildProcessHandsOverTheSameSceneAsReadingInPlace)
{
  const std::vector<std::string> files = {kModels + "FBX/animation_with_skeleton.fbx", kModels + "X/Testwuson.X"};
  std::vector<ImportedScene> children = SceneImporter::Import(files);
  ASSERT_EQ(children.size(), 2u);
  for (size_t i = 0; i < files.size(); ++i)
  {
    SourceScene inPlace;
    std::string error;
    ASSERT_TRUE(children[i].mRead) << children[i].mError;
    ASSERT_TRUE(AssimpReader::ReadFile(files[i], inPlace, error)) << error;
    // Comparing inside EXPECT_TRUE keeps the streams out of the failure message, where EXPECT_EQ
    // would print both.
    EXPECT_TRUE(Streamed(children[i].mScene) == Streamed(inPlace)) << files[i];
    // Makes sure the comparison above had animations to cover, and not just meshes.
    EXPECT_FALSE(children[i].mScene.mAnimations.empty());
  }
}

// How long the batch takes is TekkelBench's to report.
TEST(SceneImporterTest, DamagedFilesFailWithTheirReason)
{
  TempFolder folder;
  std::ifstream box(kModels + "FBX/box.fbx", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(box)), std::istreambuf_iterator<char>());
  folder.Write("cut.fbx", bytes.substr(0, bytes.size() / 2));
  // missing.fbx is not written to the folder, so it stands for a file that cannot be opened.
  std::vector<std::string> files{folder.File("cut.fbx"), folder.File("missing.fbx")};
  // The loop expects failure from whatever this folder holds, apart from malformed2.obj, which is
  // left out.
  for (const auto& entry : std::filesystem::directory_iterator(kModels + "invalid"))
    if (entry.path().filename() != "malformed2.obj")
      files.push_back(entry.path().string());
  std::vector<ImportedScene> results = SceneImporter::Import(files);
  for (size_t i = 0; i < files.size(); ++i)
  {
    EXPECT_FALSE(results[i].mRead) << files[i];
    EXPECT_FALSE(results[i].mError.empty()) << files[i];
    // A failed read must not hand over a half-filled scene next to its error.
    EXPECT_TRUE(results[i].mScene.mNodes.empty());
  }
}

TEST(SceneImporterTest, AFileThatEndsTheChildFailsAloneAndTheFilesAfterItAreStillRead)
{
  TempFolder folder;
  // The library aborts on this file's skin.
  folder.Write("abort.fbx", ModelFixtures::MarkerFbxWeightingAMissingVertex());
  folder.Write("good.fbx", ModelFixtures::MarkerFbx(true));
  // The aborting file stands between two good ones, so the third result shows that reading resumes
  // after the child has died.
  std::vector<ImportedScene> results =
    SceneImporter::Import({folder.File("good.fbx"), folder.File("abort.fbx"), folder.File("good.fbx")});
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[0].mRead) << results[0].mError;
  EXPECT_FALSE(results[1].mRead);
  // The word after the colon is the system's text for the abort signal.
  EXPECT_EQ(results[1].mError, "The importer stopped reading the file: Aborted");
  EXPECT_TRUE(results[2].mRead) << results[2].mError;
  EXPECT_EQ(results[2].mScene.mMeshes.size(), 1u);
}

TEST(SceneImporterTest, ScenesCutShortAreRefusedWhole)
{
  SourceScene scene;
  std::string error;
  ASSERT_TRUE(AssimpReader::ReadFile(kModels + "X/Testwuson.X", scene, error)) << error;
  std::string bytes = Streamed(scene);
  // The step is larger than a 97th of the stream, so there are at most 97 cuts, starting with an
  // empty stream. The + 1 keeps the step above zero for streams shorter than 97 bytes.
  for (size_t cut = 0; cut < bytes.size(); cut += bytes.size() / 97 + 1)
  {
    PacketData in(bytes.data(), uint32_t(cut));
    SourceScene read;
    EXPECT_FALSE(SceneStream::Read(in, read, error)) << cut;
    // Nodes that were read before the cut must not remain in the result.
    EXPECT_TRUE(read.mNodes.empty());
  }
  PacketData whole(bytes.data(), uint32_t(bytes.size()));
  SourceScene read;
  EXPECT_TRUE(SceneStream::Read(whole, read, error)) << error;
  // Writing the scene again must give the same bytes, so nothing the stream carries is lost on the
  // way through.
  EXPECT_TRUE(Streamed(read) == bytes);
}

TEST(SceneImporterTest, ScenesThatBreakTheirRulesAreRefused)
{
  // A minimal valid scene: a root, one child and a single triangle. Each case takes a new copy, so
  // faults do not add up.
  auto base = [] {
    SourceScene scene;
    scene.mNodes.resize(2);
    scene.mNodes[1].mParent = 0;
    scene.mNodes[1].mMeshes = {0};
    SourceMesh& mesh = scene.mMeshes.emplace_back();
    mesh.mPositions.resize(3);
    mesh.mFaceSizes = {3};
    mesh.mFaceCorners = {0, 1, 2};
    return scene;
  };
  struct Case
  {
    const char* fault;
    // The lambdas below capture nothing, which lets them convert to plain function pointers.
    void (*breakIt)(SourceScene&);
  };
  const Case cases[] = {
    {"before its parent", [](SourceScene& s) { s.mNodes[1].mParent = 1; }},
    {"names mesh 1", [](SourceScene& s) { s.mNodes[1].mMeshes = {1}; }},
    {"face corner at vertex 3", [](SourceScene& s) { s.mMeshes[0].mFaceCorners[2] = 3; }},
    {"do not add up", [](SourceScene& s) { s.mMeshes[0].mFaceSizes = {4}; }},
    {"not one per vertex", [](SourceScene& s) { s.mMeshes[0].mNormals.resize(2); }},
    {"weighting vertex 7", [](SourceScene& s) { s.mMeshes[0].mBones.push_back({"Bone", Matrix(), {{7, 1.0f}}}); }},
    {"without keys", [](SourceScene& s) {
       SourceAnimation& a = s.mAnimations.emplace_back();
       // One entry per node: -1 means no track, and node 1 uses track 0, which is left without
       // keys.
       a.mTrackOfNode = {-1, 0};
       a.mTracks.resize(1);
     }},
  };
  // Without this check a fault already in the base scene could pass for the one a case puts in.
  EXPECT_EQ(base().Fault(), "");
  for (const Case& c : cases)
  {
    SourceScene scene = base();
    c.breakIt(scene);
    // The cases hold fragments, so the message may say more around them.
    EXPECT_NE(scene.Fault().find(c.fault), std::string::npos) << scene.Fault();
  }
}
