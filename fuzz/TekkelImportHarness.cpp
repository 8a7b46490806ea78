/*
 * Writes the input under the extension its first byte selects, imports it, converts the scene with
 * the switches of its second byte and reads the result back with the model reader. The converted
 * model stays in memory. A refused import or conversion is an ordinary rejection; a fault means
 * that the input could not be written or that a converted model did not load.
 */
#include "fuzz/TekkelImportHarness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "Shared/Foundation/PacketData.h"
#include "Shared/Model/Model.h"
#include "Tekkel/Convert/TkelWriter.h"
#include "Tekkel/Import/SceneImporter.h"

namespace
{
// Standard output goes nowhere while it lives: the converter's console lines are not the target.
class QuietConsole
{
public:
  QuietConsole() : mSaved(::dup(STDOUT_FILENO))
  {
    // Text buffered before this point must still reach the real output, so it is flushed before
    // the descriptor is redirected.
    std::fflush(stdout);
    int nowhere = ::open("/dev/null", O_WRONLY);
    ::dup2(nowhere, STDOUT_FILENO);
    ::close(nowhere);
  }
  ~QuietConsole()
  {
    // Flushing while the descriptor still leads to /dev/null discards what the converter left in
    // the buffer.
    std::fflush(stdout);
    ::dup2(mSaved, STDOUT_FILENO);
    ::close(mSaved);
  }
  // A copy would restore and close the same saved descriptor a second time.
  QuietConsole(const QuietConsole&) = delete;
  QuietConsole& operator=(const QuietConsole&) = delete;

private:
  int mSaved;
};

// The match is case-sensitive, so callers pass lower case. An unknown extension falls back to
// index 0, "fbx".
size_t FormatOf(const std::string& extension)
{
  for (size_t i = 0; i < std::size(TekkelImportHarness::kFormats); ++i)
    if (extension == TekkelImportHarness::kFormats[i])
      return i;
  return 0;
}

void ApplySwitches(uint8_t switches, ModelData& job)
{
  job.mSwapVertexOrder = (switches & 1) != 0;
  job.mIgnoreAnimations = (switches & 2) != 0;
  job.mBakeFirstAnimationFrame = (switches & 4) != 0;
  // This bit is inverted: retargeting is on unless it is set. For example, 37 = 32 + 4 + 1 swaps
  // the vertex order, bakes the first frame, adds the split and leaves retargeting on.
  job.mRetargetAnimations = (switches & 8) == 0;
  job.mIgnoreMeshTransforms = (switches & 16) != 0;
  if (switches & 32)
    job.AddAnimationSplit("Part", 2, 9, 30);
  if (switches & 64)
    job.AnimationTweak("Again", "Bone", Matrix(RotateX{0.5f}));
  if (switches & 128)
  {
    // A texture that is not there: the alpha split gives up before it reads anything.
    MeshSettings settings;
    settings.mSplitModelByAlpha = true;
    settings.mTexture = "missing.dds";
    job.mMeshSettings = {settings, settings};
  }
}

// The model file loads through the game's reader.
bool Loads(const PacketData& file)
{
  // The stream reads straight from the packet's bytes, so the packet must outlive it; mode "rb"
  // means the cast buffer is not written to. If opening fails, the stream is null and the check
  // below returns false.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(
    ::fmemopen(const_cast<uint8_t*>(file.mData.data()), file.Size(), "rb"), std::fclose);
  Model model;
  model.mBuildCollisionShapes = false;
  return stream && model.ReadModel(stream.get(), "fuzz.tkel") == 0;
}
} // namespace

std::vector<FuzzInput> TekkelImportHarness::Samples()
{
  const std::string models = "/usr/share/assimp/models/";
  std::vector<FuzzInput> samples;
  uint8_t switches = 0;
  for (const char* file : {"FBX/box.fbx", "glTF2/simple_skin/simple_skin.gltf",
                           "glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf", "Collada/box_nested_animation.dae",
                           "OBJ/box.obj", "X/test_cube_text.x"})
  {
    std::ifstream in(models + file, std::ios::binary);
    FuzzInput bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string name = file;
    std::string extension = name.substr(name.find_last_of('.') + 1);
    for (char& c : extension)
      c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // A sample file that is not installed reads as empty and is skipped without using up a
    // switches value.
    if (bytes.empty())
      continue;
    FuzzInput input = SelectorInput(uint8_t(FormatOf(extension)), bytes);
    // Every sample its own switches, so the replays reach each of them.
    input.insert(input.begin() + 1, switches);
    // Wraps at 256, giving 0, 37, 222, 123 and so on.
    switches = uint8_t(switches * 5 + 37);
    samples.push_back(std::move(input));
  }
  return samples;
}

FuzzResult TekkelImportHarness::Feed(const uint8_t* data, size_t size)
{
  if (size < 2)
    return {};
  const std::string path = mFolder + "input." + kFormats[data[0] % std::size(kFormats)];
  if (!WriteFuzzFile(path, data + 2, size - 2))
    return {false, "could not write " + path};
  // Lives until Feed returns, so it also covers the conversion and the load check.
  QuietConsole quiet;
  ImportedScene imported = std::move(SceneImporter::Import({path}).front());
  if (!imported.mRead)
    return {};
  const SourceScene& scene = imported.mScene;
  ModelData job;
  ApplySwitches(data[1], job);
  job.mAnimationFiles = {"Model@Again"};
  // Answers a request for any animation file with a copy of the imported scene, without touching
  // the disk.
  auto again = [&scene](const std::string&, SourceScene& out) {
    out = scene;
    return true;
  };
  PacketData file;
  std::string fault;
  // Each step has its own writer, so what Convert produces reaches Serialise through job.
  // Serialise runs only if Convert succeeded.
  if (!TkelWriter(job).Convert(scene, again) || !TkelWriter(job).Serialise(file, fault))
    return {};
  if (!Loads(file))
    return {false, "a converted model does not load"};
  return {true, {}};
}
