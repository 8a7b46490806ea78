#pragma once
// Model file bytes through the model tool's importer and every conversion pass into a model file
// in memory, for the fuzz target and its seeded replay in the tests. Byte 0 chooses the format
// the rest is written as, byte 1 the job's switches; the scene is also read back as an animation
// file of the model, so the animation file path runs too. The file is read as the tool reads
// it, in the importer's child process: the library's own failures end the child, not the run,
// and what the converter makes of every scene the importer hands over is what is tested.
// Header only, so the clang fuzz build and the gcc test build compile it each with their flags.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "Shared/Foundation/PacketData.h"
#include "Tekkel/Convert/TkelWriter.h"
#include "Tekkel/Import/SceneImporter.h"

class TekkelImportHarness
{
public:
  static constexpr const char* kFormats[] = {"fbx", "gltf", "obj", "dae", "x", "ply", "stl", "3ds"};

  // folder: a writable folder for the input file (ends in "/").
  explicit TekkelImportHarness(std::string folder) : mFolder(std::move(folder)) {}

  // The input for a file of that format with the switches.
  static std::string Input(size_t format, uint8_t switches, const std::string& file)
  {
    return std::string(1, char(format)) + char(switches) + file;
  }

  // One input; true when the scene converted and its model file was built.
  bool Feed(const uint8_t* data, size_t size)
  {
    if (size < 2)
      return false;
    const std::string path = mFolder + "input." + kFormats[data[0] % std::size(kFormats)];
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data + 2),
                                                                  std::streamsize(size - 2));
    ImportedScene imported = std::move(SceneImporter::Import({path}).front());
    if (!imported.mRead)
      return false;
    const SourceScene& scene = imported.mScene;
    ModelData job;
    ApplySwitches(data[1], job);
    job.mAnimationFiles = {"Model@Again"};
    auto again = [&scene](const std::string&, SourceScene& out) {
      out = scene;
      return true;
    };
    if (!TkelWriter(job).Convert(scene, again))
      return false;
    PacketData file;
    std::string fault;
    return TkelWriter(job).Serialise(file, fault);
  }

private:
  static void ApplySwitches(uint8_t switches, ModelData& job)
  {
    job.mSwapVertexOrder = (switches & 1) != 0;
    job.mIgnoreAnimations = (switches & 2) != 0;
    job.mBakeFirstAnimationFrame = (switches & 4) != 0;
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

  std::string mFolder;
};
