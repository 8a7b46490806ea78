#pragma once
// Fuzz target: model files of the formats the model tool imports, read as the tool reads them
// (in the importer's child process) and converted by every pass into a model file. Byte 0 of an
// input chooses the format the rest is written as, byte 1 the job's switches; the scene is also
// taken as an animation file of the model, so the animation-file path runs too. The library's
// own failures end the child, not the run: what is tested is what the converter makes of every
// scene the importer hands over. An accepted model must load back through the game's reader.

#include "fuzz/FuzzHarness.h"

#include <string>

class TekkelImportHarness
{
public:
  static constexpr const char* kFormats[] = {"fbx", "gltf", "obj", "dae", "x", "ply", "stl", "3ds"};

  // folder: writable, ends in "/"; the input file is written there.
  explicit TekkelImportHarness(const std::string& folder) : mFolder(folder) {}

  // Small files of assimp-testmodels, one of each format family, with their format byte.
  static std::vector<FuzzInput> Samples();
  FuzzResult Feed(const uint8_t* data, size_t size);

private:
  std::string mFolder;
};
