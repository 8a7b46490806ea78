#pragma once
// The converter of one job: reads the job's input scene into the ModelData (Read) and writes the
// converted model as a model file (Write). The tool runs on one thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Tekkel/Convert/ModelData.h"

class PacketData;
class SourceScene;

class TkelWriter
{
public:
  explicit TkelWriter(ModelData& data) : mData(data) {}

  // Imports the input file and its animation files and converts them. False, with the reason
  // on the console or in the log, when the input cannot be read or is damaged.
  bool Read();
  // Reads a file into a scene; false, with the reason on the console, when it cannot.
  using SceneSource = std::function<bool(const std::string& fileName, SourceScene& scene)>;
  // Converts an imported main scene: its meshes and animation, then the animation files of
  // mAnimationFiles read through animationFiles, then every pass. False, with a log line, when
  // the scenes hold what cannot be converted (numbers that are not finite, animations too long).
  bool Convert(const SourceScene& scene, const SceneSource& animationFiles);
  // Writes the model file to mOutputFilename through a temporary file that replaces the old one
  // only when complete. True and "Mesh written: <name>" on success; false, with a log line and
  // any old file untouched, when the model cannot be written.
  bool Write();

  // The bytes of the model file. False, with the reason in fault, when the bones or weights
  // cannot be written (a parent or weight naming no bone, parents in a loop).
  bool Serialise(PacketData& file, std::string& fault);

  // The bone order of the file: parents before children, depth first from each root in list order.
  // False when a parent index is out of range or the parents form a loop.
  bool ComputeBoneOrder();
  const std::vector<int32_t>& FileOrder() const { return mFileOrder; }
  const std::vector<int32_t>& NewIndex() const { return mNewIndex; }

private:
  // About the bytes of the model file, so it is built in one piece.
  size_t EstimatedFileBytes() const;
  bool ReadScene(const SourceScene& scene);
  bool ReadAnimationFiles(const SceneSource& animationFiles);
  void RunPasses();
  void WriteVertexWeights(PacketData& body) const;
  void WriteParts(PacketData& body) const;
  void WriteBones(PacketData& body) const;
  void WriteAnimations(PacketData& body) const;

  ModelData& mData;
  std::vector<int32_t> mFileOrder; // file position -> index in mBones
  std::vector<int32_t> mNewIndex;  // index in mBones -> file position
};
