// The import fuzz target's harness over the tests' fixtures, each mutated the same way on every
// run: whatever the importer makes of them, the converter never crashes, hangs or overreads.

#include "fuzz/TekkelImportHarness.h"

#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "ModelFixtures.h"
#include "Support/TempFolder.h"

namespace
{
std::string FileBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t Format(const char* extension)
{
  for (size_t i = 0; i < std::size(TekkelImportHarness::kFormats); ++i)
    if (std::string(TekkelImportHarness::kFormats[i]) == extension)
      return i;
  return 0;
}

// One change of the kinds that break parsers: flipped bits, overwritten runs, a cut, a repeated
// slice, or a number spliced in that counts, indexes or measures too much.
std::string Mutate(std::string bytes, std::mt19937& random)
{
  auto at = [&] { return bytes.empty() ? size_t(0) : size_t(random() % bytes.size()); };
  switch (random() % 5)
  {
  case 0:
    for (int i = 0; i < 8 && !bytes.empty(); ++i)
      bytes[at()] ^= char(1 << (random() % 8));
    break;
  case 1:
    for (size_t i = at(), end = std::min(bytes.size(), i + 16); i < end; ++i)
      bytes[i] = char(random());
    break;
  case 2:
    bytes.resize(at());
    break;
  case 3:
  {
    size_t from = at();
    bytes.insert(at(), bytes.substr(from, 64));
    break;
  }
  default:
  {
    const char* numbers[] = {"-1", "4294967295", "nan", "1e38", "99999999", "\xff\xff\xff\x7f"};
    bytes.insert(at(), numbers[random() % std::size(numbers)]);
    break;
  }
  }
  return bytes;
}
} // namespace

TEST(ImportFuzzReplayTest, MutatedFixturesConvertOrFailWithoutHarm)
{
  TempFolder folder;
  TekkelImportHarness harness(folder.Path().string() + "/");
  const std::string models = "/usr/share/assimp/models/";
  // Each read takes a process of its own, and the OBJ reader starts with a large buffer, so the
  // fixtures get as many mutations as keep the whole replay to seconds.
  struct Fixture
  {
    size_t mFormat;
    std::string mBytes;
    int mMutations;
  };
  const Fixture fixtures[] = {
    {Format("fbx"), FileBytes(models + "FBX/box.fbx"), 20},
    {Format("fbx"), FileBytes(models + "FBX/animation_with_skeleton.fbx"), 20},
    {Format("fbx"), ModelFixtures::MarkerFbxTakeOfFrames10To19(), 20},
    {Format("gltf"), ModelFixtures::SkinnedGltf({}), 20},
    {Format("dae"), ModelFixtures::MarkerCollada(), 20},
    {Format("obj"), "o Quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\nf 1/1/1 2/2/1 3/1/1 4/2/1\n", 6},
  };
  std::mt19937 random(31);
  testing::internal::CaptureStdout();
  for (const Fixture& fixture : fixtures)
  {
    std::string whole = TekkelImportHarness::Input(fixture.mFormat, uint8_t(random()), fixture.mBytes);
    EXPECT_TRUE(harness.Feed(reinterpret_cast<const uint8_t*>(whole.data()), whole.size())) << fixture.mFormat;
    for (int i = 0; i < fixture.mMutations; ++i)
    {
      std::string input =
        TekkelImportHarness::Input(fixture.mFormat, uint8_t(random()), Mutate(fixture.mBytes, random));
      harness.Feed(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
  }
  testing::internal::GetCapturedStdout();
}
