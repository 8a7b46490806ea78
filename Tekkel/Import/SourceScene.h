#pragma once
// A model scene as the importer hands it to the converter: the node tree with its default
// transforms, the meshes (one per material of a node, faces triangulated where they have an
// area), their skin bones, the materials' diffuse textures and the animations as key tracks per
// node. Matrices follow Matrix (row vectors, translation in row 3). The scene is in the file's
// own axes; mAxisConversion, applied above the root, turns it into the tool's (z up,
// right-handed). Plain values; the converter's thread.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Foundation/Quaternion.h"

struct SourceWeight
{
  uint32_t mVertex = 0; // index into the mesh's vertices
  float mWeight = 0.0f;
};

// One bone of a mesh's skin: the node it follows and how much it moves each vertex.
struct SourceBone
{
  std::string mName; // the name of its node
  // From mesh space to bone space at binding: inverse(bone global) applied after mesh global.
  Matrix mOffset;
  std::vector<SourceWeight> mWeights;
};

struct SourceMesh
{
  std::string mName;
  uint32_t mMaterial = 0; // index into SourceScene::mMaterials
  std::vector<Fpt3> mPositions;
  // Each either empty or one per position.
  std::vector<Fpt3> mNormals;
  std::vector<Fpt3> mTangents;
  std::vector<Fpt3> mBitangents;
  // Texture coordinate sets, each (u, v) per position, v upwards as the file has it.
  std::vector<std::vector<std::array<float, 2>>> mUVSets;
  // Faces: their corner counts in order, and all their corners one after another.
  std::vector<uint32_t> mFaceSizes;
  std::vector<uint32_t> mFaceCorners;
  std::vector<SourceBone> mBones;
};

struct SourceMaterial
{
  std::string mName;
  std::vector<std::string> mDiffuseTextures; // file names as the file gives them
};

struct SourceNode
{
  std::string mName;
  int32_t mParent = -1; // smaller than the node's own index; -1 for the root
  Matrix mTransform;    // relative to the parent
  std::vector<uint32_t> mMeshes; // indices into SourceScene::mMeshes
};

template <class Value>
struct SourceKey
{
  double mTime = 0.0; // seconds
  Value mValue;
};

// The animated local transform of one node. Every track holds at least one key, in time order.
struct SourceTrack
{
  std::vector<SourceKey<Fpt3>> mPositions;
  std::vector<SourceKey<Quaternion>> mRotations;
  std::vector<SourceKey<Fpt3>> mScales;

  // The local transform at a time: scale, then rotation, then translation, each interpolated
  // between the keys around the time (held before the first and after the last).
  Matrix Evaluate(double seconds) const;
};

struct SourceAnimation
{
  std::string mName;
  double mDuration = 0.0;            // seconds from 0
  std::vector<int32_t> mTrackOfNode; // per node: index into mTracks, or -1 when not animated
  std::vector<SourceTrack> mTracks;
};

class SourceScene
{
public:
  // Node 0 is the root; nodes are stored depth first in child order, so every parent comes
  // before its children and walking the list in order is the depth-first walk of the tree.
  std::vector<SourceNode> mNodes;
  std::vector<SourceMesh> mMeshes;
  std::vector<SourceMaterial> mMaterials;
  std::vector<SourceAnimation> mAnimations;
  Matrix mAxisConversion; // the file's axes to the tool's, after the root's transform

  // Whether the file is an FBX file, and its format version as a number such as 7400 (0 when
  // the file does not say), for the console.
  bool mFbx = false;
  int32_t mFbxVersion = 0;

  // The global transform of every node, axis conversion included: at a time of the animation,
  // or in the default pose when animation is null. out is resized to the node count.
  void GlobalTransforms(const SourceAnimation* animation, double seconds, std::vector<Matrix>& out) const;
  // The first node of that name (exact), -1 when there is none.
  int32_t FindNode(std::string_view name) const;
  // What breaks the rules above (a parent after its child, an index past its list, a list of
  // the wrong length, a track without keys), or "" when the scene keeps them all.
  std::string Fault() const;
};
