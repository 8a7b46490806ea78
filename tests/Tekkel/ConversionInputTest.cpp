// What the converter makes of its input as a whole: the axes of every format, the same bytes
// for the same job, and damaged or hostile files that fail their job without harm.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ConversionRun.h"
#include "ModelFixtures.h"
#include "SceneFixtures.h"
#include "Support/LogCapture.h"

namespace
{
// Gives each test its own log capture, whose folder also holds the input files and the converted
// model, so no test sees another's output.
class ConversionInputTest : public testing::Test
{
protected:
  // OutputPath also creates the models folder, so the job can be written without further setup.
  // Tests whose input lies elsewhere replace mInputFilename afterwards.
  ModelData Job(const std::string& input)
  {
    ModelData job;
    job.mInputFilename = mLog.Folder().File(input);
    job.mOutputFilename = GameModels::OutputPath(mLog.Folder(), "out.tkel");
    return job;
  }

  LogCapture mLog;
};

// Sorted by x, then y, then z, so that formats storing the corners in different orders compare
// alike. Adding 0.0f turns a negative zero into a plain one.
std::vector<std::array<float, 3>> SortedPositions(const ModelData& job)
{
  std::vector<std::array<float, 3>> positions;
  for (const ModelVertex& vertex : job.mVertices)
    positions.push_back({vertex.mPosition.mX + 0.0f, vertex.mPosition.mY + 0.0f, vertex.mPosition.mZ + 0.0f});
  std::sort(positions.begin(), positions.end());
  return positions;
}

std::string FileBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
} // namespace

TEST_F(ConversionInputTest, EveryFormatEndsInTheToolsAxes)
{
  const TempFolder& folder = mLog.Folder();
  folder.Write("marker.gltf", ModelFixtures::MarkerGltf());
  folder.Write("marker.dae", ModelFixtures::MarkerCollada());
  folder.Write("marker-z.fbx", ModelFixtures::MarkerFbx(true));
  folder.Write("marker-y.fbx", ModelFixtures::MarkerFbx(false));
  // Right turns into -x by the mirror, up into +z, front into -y.
  const std::vector<std::array<float, 3>> expected = {{-1, 0, 0}, {0, -3, 0}, {0, 0, 0}, {0, 0, 2}};
  for (const char* file : {"marker.gltf", "marker.dae", "marker-z.fbx", "marker-y.fbx"})
  {
    ModelData job = Job(file);
    ConversionRun run = ConversionRun::Of(job);
    ASSERT_TRUE(run.mWritten) << file << run.mConsole;
    // The run converts the job in place, so its vertices can be read here. The expected corners
    // are listed in sorted order, and their distances 1, 3 and 2 from the origin differ, so
    // swapped axes cannot pass.
    std::vector<std::array<float, 3>> positions = SortedPositions(job);
    ASSERT_EQ(positions.size(), 4u) << file;
    for (size_t i = 0; i < 4; ++i)
      for (size_t axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(positions[i][axis], expected[i][axis], 1e-5f) << file << " corner " << i;
  }
}

TEST_F(ConversionInputTest, TheSameJobGivesTheSameBytes)
{
  const TempFolder& folder = mLog.Folder();
  folder.Write("Model.gltf", ModelFixtures::SkinnedGltf({}));
  ModelFixtures::SkeletonScene walk;
  // An animation without a mesh, in a file named after the model with @Walk added, as clips are
  // supplied beside their model.
  walk.mMesh = false;
  walk.mAnimation = "Take";
  folder.Write("Model@Walk.gltf", ModelFixtures::SkinnedGltf(walk));
  for (const std::string& input : {folder.File("Model.gltf"), std::string("/usr/share/assimp/models/X/Testwuson.X")})
  {
    // Both runs write the same path, so the first result is read back before the second replaces
    // it. Each run starts from a fresh job, because converting changes the job.
    std::string bytes[2];
    for (std::string& written : bytes)
    {
      ModelData job = Job("Model.gltf");
      job.mInputFilename = input;
      job.AddAnimationSplit("Start", 0, 10, 30);
      ASSERT_TRUE(ConversionRun::Of(job).mWritten);
      written = folder.Read("data/shared/models/out.tkel");
    }
    // Keeps two empty or stunted files from passing as equal. The comparison below uses
    // EXPECT_TRUE so that a failure does not print the binary contents.
    EXPECT_GT(bytes[0].size(), 1000u);
    EXPECT_TRUE(bytes[0] == bytes[1]) << input;
  }
}

TEST_F(ConversionInputTest, AnFbxTakeOfFramesTenToNineteenGivesTenKeys)
{
  const TempFolder& folder = mLog.Folder();
  folder.Write("Marker.fbx", ModelFixtures::MarkerFbx(false));
  folder.Write("Marker@Slide.fbx", ModelFixtures::MarkerFbxTakeOfFrames10To19());
  ModelData job = Job("Marker.fbx");
  ConversionRun run = ConversionRun::Of(job);
  ASSERT_TRUE(run.mWritten) << run.mConsole;
  EXPECT_TRUE(run.Printed("    Number of Animation Stacks: 1\n    Animation Stack 0\n         Name: \"Take\"\n"));
  ASSERT_EQ(job.mAnimations.size(), 1u);
  // The clip is named by what follows the @ in its file name, not by the take inside, which is
  // called Take.
  EXPECT_EQ(job.mAnimations[0].mName, "Slide");
  ASSERT_EQ(job.mAnimations[0].mKeys.size(), 10u);
  // Frames 10 to 19 inclusive make ten keys. Times count from the take's own start, so at 30
  // frames a second the last key is at (19 - 10) / 30 = 0.3 seconds.
  EXPECT_NEAR(job.mAnimations[0].mKeys.back().mTime, 9.0f / 30.0f, 1e-6f);
}

TEST_F(ConversionInputTest, DamagedFilesFailTheirJobAndKeepTheOldModel)
{
  const TempFolder& folder = mLog.Folder();
  const std::string box = FileBytes("/usr/share/assimp/models/FBX/box.fbx");
  // Keeps the first two thirds of a good file, so it starts out valid and breaks off partway.
  folder.Write("truncated.fbx", box.substr(0, box.size() * 2 / 3));
  std::vector<std::string> inputs = {folder.File("truncated.fbx"), folder.File("missing.fbx")};
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/assimp/models/invalid"))
    if (entry.path().filename() != "malformed2.obj")
      inputs.push_back(entry.path().string());
  for (const std::string& input : inputs)
  {
    // Written again for each input, so every round shows for itself that a failed read leaves the
    // earlier model alone.
    folder.Write("data/shared/models/out.tkel", "good old model");
    ModelData job = Job("");
    job.mInputFilename = input;
    ConversionRun run = ConversionRun::Of(job);
    EXPECT_FALSE(run.mRead) << input;
    // Missing, truncated and malformed inputs are reported with the same opening words, whatever
    // their format.
    EXPECT_TRUE(run.Printed("Call to FbxImporter::Initialize() failed.\nError returned: ")) << input;
    EXPECT_TRUE(run.Printed("\n\nAn error occurred while loading the scene...\n")) << input;
    EXPECT_EQ(folder.Read("data/shared/models/out.tkel"), "good old model");
  }
}

TEST_F(ConversionInputTest, CoordinatesThatAreNotNumbersFailTheJob)
{
  GltfWriter gltf;
  // Three corners of three floats; the x of the last is NaN. The number returned is put into the
  // document below as the mesh's POSITION attribute.
  int positions = gltf.AddFloats({0, 0, 0, 1, 0, 0, NAN, 1, 0}, "VEC3");
  mLog.Folder().Write("nan.gltf", gltf.Document("\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
                                                "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" +
                                                std::to_string(positions) + "}}]}]"));
  ModelData job = Job("nan.gltf");
  ConversionRun run = ConversionRun::Of(job);
  EXPECT_FALSE(run.mRead) << run.mConsole;
  // The reason for this failure is looked for in the log, unlike that of an unreadable file, which
  // the job prints to the console.
  EXPECT_TRUE(mLog.Contains("Error: Model has coordinates that are not finite numbers."));
  // Job makes only the folder, and a failed read skips the write, so no model may exist at all.
  EXPECT_FALSE(std::filesystem::exists(job.mOutputFilename));
}

TEST_F(ConversionInputTest, WeightsOfVerticesAMeshDoesNotHaveFailTheJobWithoutHarm)
{
  // The library gives up on this file in a way that would end the tool with it.
  mLog.Folder().Write("weights.fbx", ModelFixtures::MarkerFbxWeightingAMissingVertex());
  ModelData job = Job("weights.fbx");
  // That this call returns is part of the test: the tool has to outlive the library's failure and
  // report it as an ordinary read error.
  ConversionRun run = ConversionRun::Of(job);
  EXPECT_FALSE(run.mRead);
  EXPECT_TRUE(run.Printed("Error returned: The importer stopped reading the file")) << run.mConsole;
  EXPECT_FALSE(std::filesystem::exists(job.mOutputFilename));
}

TEST_F(ConversionInputTest, AnimationsTooLongToSampleFailTheJob)
{
  // Built in memory and passed straight to the conversion, so neither an input file nor an output
  // path is needed.
  SourceScene scene = SceneFixtures::Empty();
  SceneFixtures::AddMesh(scene, SceneFixtures::AddNode(scene, "Mesh", 0), 1);
  SceneFixtures::AddAnimation(scene, "Forever", 1e9);
  ModelData job;
  EXPECT_FALSE(SceneFixtures::Convert(job, scene));
  // Only the start of the message is compared, which leaves the wording of the length open.
  EXPECT_TRUE(mLog.Contains("Animation Forever lasts"));
}
