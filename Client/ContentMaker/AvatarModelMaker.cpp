#include "Client/ContentMaker/AvatarModelMaker.h"

#include "Client/ContentMaker/AvatarPalette.h"
#include "Client/ContentMaker/ContentFile.h"
#include "Client/ContentMaker/MeshBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;

enum Bone : int
{
  eHips,
  eSpine,
  eSpine1,
  eSpine2,
  eNeck,
  eHead,
  eLeftShoulder,
  eLeftArm,
  eLeftForeArm,
  eLeftHand,
  eRightShoulder,
  eRightArm,
  eRightForeArm,
  eRightHand,
  eLeftUpLeg,
  eLeftLeg,
  eLeftFoot,
  eRightUpLeg,
  eRightLeg,
  eRightFoot,
  eBoneCount
};

struct Joint
{
  const char* mName;
  int mParent; // -1: the root's child
  Vec3 mRest;  // where the joint stands in the rest pose, centimetres
};

// The character's left is +x (it faces +z).
constexpr Joint kJoints[eBoneCount] = {
  {"Mixamorig:Hips", -1, {0, 95, 0}},
  {"Mixamorig:Spine", eHips, {0, 105, 0}},
  {"Mixamorig:Spine1", eSpine, {0, 117, 0}},
  {"Mixamorig:Spine2", eSpine1, {0, 130, 0}},
  {"Mixamorig:Neck", eSpine2, {0, 146, 0}},
  {"Mixamorig:Head", eNeck, {0, 153, 0}},
  {"Mixamorig:LeftShoulder", eSpine2, {5, 141, 0}},
  {"Mixamorig:LeftArm", eLeftShoulder, {17, 140, 0}},
  {"Mixamorig:LeftForeArm", eLeftArm, {17, 113, 0}},
  {"Mixamorig:LeftHand", eLeftForeArm, {17, 88, 0}},
  {"Mixamorig:RightShoulder", eSpine2, {-5, 141, 0}},
  {"Mixamorig:RightArm", eRightShoulder, {-17, 140, 0}},
  {"Mixamorig:RightForeArm", eRightArm, {-17, 113, 0}},
  {"Mixamorig:RightHand", eRightForeArm, {-17, 88, 0}},
  {"Mixamorig:LeftUpLeg", eHips, {9, 92, 0}},
  {"Mixamorig:LeftLeg", eLeftUpLeg, {9, 50, 0}},
  {"Mixamorig:LeftFoot", eLeftLeg, {9, 8, 0}},
  {"Mixamorig:RightUpLeg", eHips, {-9, 92, 0}},
  {"Mixamorig:RightLeg", eRightUpLeg, {-9, 50, 0}},
  {"Mixamorig:RightFoot", eRightLeg, {-9, 8, 0}},
};

// The right side's bone of a left side's bone; others stay.
Bone Mirrored(Bone bone)
{
  if (bone >= eLeftShoulder && bone <= eLeftHand)
    return Bone(bone + (eRightShoulder - eLeftShoulder));
  if (bone >= eLeftUpLeg && bone <= eLeftFoot)
    return Bone(bone + (eRightUpLeg - eLeftUpLeg));
  return bone;
}

Vec3 InWorldUnits(Vec3 centimetres)
{
  const float scale = AvatarModelMaker::kScale;
  return {centimetres.mX * scale, centimetres.mY * scale, centimetres.mZ * scale};
}

// One box of the body in the rest pose, centimetres; a box of the left side comes with its mirror.
struct BodyBox
{
  Bone mBone;
  AvatarPalette::Cell mCell;
  Vec3 mCentre;
  Vec3 mSize;
};

using AvatarPalette::eBelt;
using AvatarPalette::eBoots;
using AvatarPalette::eHair;
using AvatarPalette::eShirt;
using AvatarPalette::eSkin;
using AvatarPalette::eTrousers;

constexpr BodyBox kBody[] = {
  {eHips, eTrousers, {0, 95, 0}, {30, 16, 17}},
  {eHips, eBelt, {0, 103, 0}, {31, 3, 18}},
  {eSpine, eShirt, {0, 111, 0}, {29, 14, 16}},
  {eSpine2, eShirt, {0, 131, 0}, {34, 26, 19}},
  {eNeck, eSkin, {0, 148, 0}, {9, 8, 9}},
  {eHead, eSkin, {0, 163, 1}, {19, 23, 21}},
  {eHead, eHair, {0, 174, 0}, {20, 4, 22}},
  {eHead, eHair, {0, 166, -9}, {20, 14, 4}},
  {eHead, eSkin, {0, 162, 12}, {3, 5, 4}},
  {eHead, eBoots, {4, 166, 11.6f}, {3, 2, 1}},
  {eLeftShoulder, eShirt, {11, 141, 0}, {14, 9, 14}},
  {eLeftArm, eShirt, {17, 127, 0}, {9, 28, 10}},
  {eLeftForeArm, eSkin, {17, 101, 0}, {8, 26, 8}},
  {eLeftHand, eSkin, {17, 82, 0}, {6, 13, 5}},
  {eLeftUpLeg, eTrousers, {9, 71, 0}, {14, 42, 15}},
  {eLeftLeg, eTrousers, {9, 29, 0}, {12, 42, 12}},
  {eLeftFoot, eBoots, {9, 4, 4}, {12, 8, 24}},
};

MeshBuilder Body()
{
  MeshBuilder mesh;
  for (const BodyBox& box : kBody)
  {
    const AvatarPalette::Window cell = AvatarPalette::WindowOf(box.mCell);
    mesh.SetTextureCell(cell.mU0, cell.mV0, cell.mU1, cell.mV1);
    mesh.SetBone(uint16_t(box.mBone));
    mesh.AddBox(InWorldUnits(box.mCentre), InWorldUnits(box.mSize));
    if (box.mCentre.mX != 0)
    {
      mesh.SetBone(uint16_t(Mirrored(box.mBone)));
      mesh.AddBox(InWorldUnits({-box.mCentre.mX, box.mCentre.mY, box.mCentre.mZ}), InWorldUnits(box.mSize));
    }
  }
  return mesh;
}

// A pose: per bone its turn in degrees about x, then y, then z of its parent's axes, and how far
// the hips are moved from their rest place (centimetres). Turning a hanging limb by a negative x
// swings it forwards, a positive z moves it towards +x; a positive x leans the spine forwards.
struct Pose
{
  std::array<Vec3, eBoneCount> mTurn{};
  Vec3 mHipsShift{0, 0, 0};

  void Turn(Bone bone, float x, float y = 0, float z = 0) { mTurn[bone] = {x, y, z}; }
  // The same turn on the right side, mirrored.
  void TurnBoth(Bone left, float x, float y = 0, float z = 0)
  {
    Turn(left, x, y, z);
    Turn(Mirrored(left), x, -y, -z);
  }
};

struct Clip
{
  const char* mName;
  float mSeconds;
  int mKeys;                // both ends included
  Pose (*mPose)(float t);   // t from 0 to 1 over the clip
};

float Wave(float t, float phase = 0)
{
  return std::sin(2 * kPi * t + phase);
}

Pose Idle(float t)
{
  Pose pose;
  pose.Turn(eSpine, 2 * Wave(t));
  pose.Turn(eHead, -1.5f * Wave(t));
  pose.TurnBoth(eLeftArm, 0, 0, 6 + 1.5f * Wave(t));
  pose.TurnBoth(eLeftForeArm, -8);
  return pose;
}

// A running stride: the legs swing against each other, the arms against the legs.
Pose Stride(float t, float lean)
{
  Pose pose;
  const float swing = Wave(t);
  pose.Turn(eSpine, lean);
  pose.Turn(eLeftUpLeg, -35 * swing);
  pose.Turn(eRightUpLeg, 35 * swing);
  pose.Turn(eLeftLeg, 15 + 45 * std::max(0.0f, Wave(t, kPi / 2)));
  pose.Turn(eRightLeg, 15 + 45 * std::max(0.0f, Wave(t, -kPi / 2)));
  pose.Turn(eLeftArm, 30 * swing);
  pose.Turn(eRightArm, -30 * swing);
  pose.TurnBoth(eLeftForeArm, -60);
  pose.mHipsShift = {0, -4 + 3 * std::abs(swing), 0};
  return pose;
}

Pose RunForward(float t)
{
  return Stride(t, 10);
}

Pose RunBackward(float t)
{
  return Stride(1 - t, -4);
}

// Stepping sideways towards +x (side 1, the character's left) or -x (side -1): the leading leg
// reaches out, the other follows, the body leans into the step.
Pose SideStep(float t, float side)
{
  Pose pose;
  const float reach = std::max(0.0f, Wave(t)), follow = std::max(0.0f, -Wave(t));
  const Bone leading = side > 0 ? eLeftUpLeg : eRightUpLeg, trailing = side > 0 ? eRightUpLeg : eLeftUpLeg;
  pose.Turn(eSpine, 6, 0, -6 * side);
  pose.Turn(leading, -10, 0, 25 * side * reach);
  pose.Turn(trailing, -10, 0, 15 * side * follow);
  pose.TurnBoth(eLeftLeg, 20 + 15 * reach);
  pose.TurnBoth(eLeftArm, -15 * Wave(t), 0, 10);
  pose.TurnBoth(eLeftForeArm, -60);
  pose.mHipsShift = {0, -3 + 2 * std::abs(Wave(t)), 0};
  return pose;
}

Pose RunLeft(float t)
{
  return SideStep(t, 1);
}

Pose RunRight(float t)
{
  return SideStep(t, -1);
}

// Crouch, push off with the arms thrown up, knees drawn in at the top.
Pose JumpingUp(float t)
{
  Pose pose;
  const float crouch = t < 0.25f ? std::sin(t / 0.25f * kPi) : 0.0f;
  const float tuck = t >= 0.25f ? std::sin((t - 0.25f) / 0.75f * kPi) : 0.0f;
  pose.Turn(eSpine, 15 * crouch);
  pose.TurnBoth(eLeftUpLeg, -40 * crouch - 50 * tuck);
  pose.TurnBoth(eLeftLeg, 70 * crouch + 80 * tuck);
  pose.TurnBoth(eLeftFoot, -20 * crouch);
  pose.TurnBoth(eLeftArm, 20 * crouch - 140 * tuck, 0, 10);
  pose.TurnBoth(eLeftForeArm, -20);
  pose.mHipsShift = {0, -20 * crouch, 0};
  return pose;
}

// Face down, crawl strokes with the arms turning full circles, half a turn apart, legs fluttering.
Pose Swimming(float t)
{
  Pose pose;
  pose.Turn(eHips, 75);
  pose.Turn(eHead, -35);
  pose.Turn(eLeftArm, -360 * t);
  pose.Turn(eRightArm, -360 * t - 180);
  pose.Turn(eLeftUpLeg, 15 * Wave(2 * t));
  pose.Turn(eRightUpLeg, -15 * Wave(2 * t));
  pose.TurnBoth(eLeftLeg, 10);
  return pose;
}

// Upright in the water: the legs pedal, the arms scull out to the sides.
Pose TreadingWater(float t)
{
  Pose pose;
  pose.Turn(eLeftUpLeg, -35 - 20 * Wave(t));
  pose.Turn(eRightUpLeg, -35 + 20 * Wave(t));
  pose.Turn(eLeftLeg, 50 + 30 * Wave(t, kPi / 2));
  pose.Turn(eRightLeg, 50 - 30 * Wave(t, kPi / 2));
  pose.TurnBoth(eLeftArm, -10, 0, 55);
  pose.TurnBoth(eLeftForeArm, -20 * Wave(2 * t), 20 * Wave(2 * t));
  pose.mHipsShift = {0, -5 + 2 * Wave(2 * t), 0};
  return pose;
}

// The pistol held out in the right hand, steadied by the left.
Pose PistolIdle(float t)
{
  Pose pose;
  pose.Turn(eRightArm, -85 + Wave(t), 0, -3);
  pose.Turn(eRightForeArm, -5);
  pose.Turn(eLeftArm, -70 + Wave(t), 0, -25);
  pose.Turn(eLeftForeArm, -25);
  return pose;
}

// The knife held low and forwards in the right hand, the left hand up for guard.
Pose KnifeArms(float thrust)
{
  Pose pose;
  pose.Turn(eRightArm, -30 - 50 * thrust, 0, -10);
  pose.Turn(eRightForeArm, -70 + 65 * thrust);
  pose.Turn(eLeftArm, -20, 0, -5);
  pose.Turn(eLeftForeArm, -60);
  return pose;
}

Pose KnifeIdle(float t)
{
  return KnifeArms(0.05f * (1 + Wave(t)));
}

Pose Stab(float t)
{
  return KnifeArms(std::pow(std::sin(kPi * t), 2.0f));
}

constexpr Clip kClips[] = {
  {"Idle", 2.0f, 17, Idle},
  {"Jumping_Up", 0.7f, 15, JumpingUp},
  {"Knife_Idle", 2.0f, 9, KnifeIdle},
  {"Run_First_Person", 0.8f, 17, RunForward},
  {"Run_backward", 0.8f, 17, RunBackward},
  {"Run_left", 0.8f, 17, RunLeft},
  {"Run_right", 0.8f, 17, RunRight},
  {"Stab_First_Person", 0.5f, 11, Stab},
  {"Swimming", 1.2f, 25, Swimming},
  {"Treading_water", 1.6f, 17, TreadingWater},
  {"pistol_idle", 2.0f, 9, PistolIdle},
};

// glTF's (x, y, z, w) of a turn about x, then y, then z, in degrees.
std::array<float, 4> Quaternion(Vec3 degrees)
{
  auto axis = [](int index, float angle) {
    std::array<float, 4> q{0, 0, 0, std::cos(angle * kPi / 360)};
    q[size_t(index)] = std::sin(angle * kPi / 360);
    return q;
  };
  // a x b: b turns first.
  auto multiply = [](const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return std::array<float, 4>{a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
                                a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
                                a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
                                a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
  };
  return multiply(axis(2, degrees.mZ), multiply(axis(1, degrees.mY), axis(0, degrees.mX)));
}

std::string Numbers(std::initializer_list<float> values)
{
  std::string text;
  for (float value : values)
    text += (text.empty() ? "" : ",") + std::to_string(value);
  return "[" + text + "]";
}

// A bone's place relative to its parent, world units.
Vec3 Local(int bone)
{
  const Joint& joint = kJoints[bone];
  if (joint.mParent < 0)
    return InWorldUnits(joint.mRest);
  const Vec3& parent = kJoints[joint.mParent].mRest;
  return InWorldUnits({joint.mRest.mX - parent.mX, joint.mRest.mY - parent.mY, joint.mRest.mZ - parent.mZ});
}

// Node 0 is the skeleton's root, node 1 + b is bone b, and a skinned file's body node comes last.
constexpr int kBodyNode = 1 + eBoneCount;

std::string Nodes(bool withBody)
{
  std::string nodes = "\"nodes\":[{\"name\":\"Armature\",\"children\":[1" +
                      (withBody ? "," + std::to_string(kBodyNode) : "") + "]}";
  for (int bone = 0; bone < eBoneCount; ++bone)
  {
    std::string children;
    for (int child = 0; child < eBoneCount; ++child)
      if (kJoints[child].mParent == bone)
        children += (children.empty() ? "" : ",") + std::to_string(1 + child);
    const Vec3 local = Local(bone);
    nodes += ",{\"name\":\"" + std::string(kJoints[bone].mName) + "\",\"translation\":" +
             Numbers({local.mX, local.mY, local.mZ}) + (children.empty() ? "" : ",\"children\":[" + children + "]") + "}";
  }
  if (withBody)
    nodes += ",{\"name\":\"Body\",\"mesh\":0,\"skin\":0}";
  return nodes + "]";
}

std::string ModelDocument()
{
  GltfWriter gltf;
  const std::string primitive = Body().Primitive(gltf, true);
  // Each bone's inverse bind matrix takes the body to the bone.
  std::vector<float> inverseBind;
  std::string joints;
  for (int bone = 0; bone < eBoneCount; ++bone)
  {
    const Vec3 rest = InWorldUnits(kJoints[bone].mRest);
    inverseBind.insert(inverseBind.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -rest.mX, -rest.mY, -rest.mZ, 1});
    joints += (bone ? "," : "") + std::to_string(1 + bone);
  }
  const int bind = gltf.AddFloats(inverseBind, "MAT4");
  return gltf.Document("\"scene\":0,\"scenes\":[{\"nodes\":[0]}]," + Nodes(true) +
                       ",\"meshes\":[{\"name\":\"Body\",\"primitives\":[" + primitive +
                       "]}],\"skins\":[{\"joints\":[" + joints + "],\"skeleton\":1,\"inverseBindMatrices\":" +
                       std::to_string(bind) + "}]");
}

std::string ClipDocument(const Clip& clip)
{
  GltfWriter gltf;
  std::vector<float> times;
  std::vector<std::vector<float>> rotations(eBoneCount);
  std::vector<float> hips;
  for (int key = 0; key < clip.mKeys; ++key)
  {
    const float t = float(key) / float(clip.mKeys - 1);
    times.push_back(t * clip.mSeconds);
    const Pose pose = clip.mPose(t);
    for (int bone = 0; bone < eBoneCount; ++bone)
    {
      const std::array<float, 4> q = Quaternion(pose.mTurn[size_t(bone)]);
      rotations[size_t(bone)].insert(rotations[size_t(bone)].end(), q.begin(), q.end());
    }
    const Vec3 rest = Local(eHips), shift = InWorldUnits(pose.mHipsShift);
    hips.insert(hips.end(), {rest.mX + shift.mX, rest.mY + shift.mY, rest.mZ + shift.mZ});
  }
  const std::string input = std::to_string(gltf.AddFloats(times, "SCALAR"));
  std::string channels, samplers;
  int sampler = 0;
  auto add = [&](int node, const char* path, int output) {
    channels += std::string(sampler ? "," : "") + "{\"sampler\":" + std::to_string(sampler) + ",\"target\":{\"node\":" +
                std::to_string(node) + ",\"path\":\"" + path + "\"}}";
    samplers += std::string(sampler ? "," : "") + "{\"input\":" + input + ",\"output\":" + std::to_string(output) +
                ",\"interpolation\":\"LINEAR\"}";
    ++sampler;
  };
  for (int bone = 0; bone < eBoneCount; ++bone)
    add(1 + bone, "rotation", gltf.AddFloats(rotations[size_t(bone)], "VEC4"));
  add(1 + eHips, "translation", gltf.AddFloats(hips, "VEC3"));
  return gltf.Document("\"scene\":0,\"scenes\":[{\"nodes\":[0]}]," + Nodes(false) + ",\"animations\":[{\"name\":\"" +
                       clip.mName + "\",\"channels\":[" + channels + "],\"samplers\":[" + samplers + "]}]");
}

std::vector<uint8_t> Bytes(const std::string& text)
{
  return {text.begin(), text.end()};
}
} // namespace

int AvatarModelMaker::WriteAll(const std::string& folder)
{
  const std::string stem = folder + kName;
  if (!WriteContentFile(stem + ".gltf", Bytes(ModelDocument())))
    return -1;
  for (const Clip& clip : kClips)
    if (!WriteContentFile(stem + "@" + clip.mName + ".gltf", Bytes(ClipDocument(clip))))
      return -1;
  return 0;
}
