#pragma once
// Model files the model tool's tests convert, written into a test folder: small scenes whose
// converted results can be worked out by hand.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Client/ContentMaker/GltfWriter.h"
#include "Support/TempFolder.h"

namespace ModelFixtures
{
// A cube with corners at (2 +- 1, +-1, +-1), one normal per face, no texture coordinates.
inline void WriteObjCube(const TempFolder& folder, const std::string& name)
{
  std::string obj = "o Cube\n";
  for (int i = 0; i < 8; ++i)
    obj += "v " + std::to_string(2 + ((i & 1) ? 1 : -1)) + " " + std::to_string((i & 2) ? 1 : -1) + " " +
           std::to_string((i & 4) ? 1 : -1) + "\n";
  obj += "vn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\nvn 0 0 -1\nvn 0 0 1\n";
  // Faces wound counter-clockwise seen from outside, as quads; the importer triangulates them.
  obj += "f 1//1 5//1 7//1 3//1\nf 2//2 4//2 8//2 6//2\nf 1//3 2//3 6//3 5//3\n"
         "f 3//4 7//4 8//4 4//4\nf 1//5 3//5 4//5 2//5\nf 5//6 6//6 8//6 7//6\n";
  folder.Write(name, obj);
}

// A unit quad in the xy plane of one node, its two triangles of two materials with a diffuse
// texture each ("C:\art\wood.tga" and "stone.png").
inline void WriteTwoMaterialQuad(const TempFolder& folder, const std::string& name)
{
  GltfWriter gltf;
  int positions[2];
  int uvs[2];
  int normals[2];
  int indices[2];
  const float corners[2][9] = {{0, 0, 0, 1, 0, 0, 1, 1, 0}, {0, 0, 0, 1, 1, 0, 0, 1, 0}};
  const float cornerUVs[2][6] = {{0, 1, 1, 1, 1, 0}, {0, 1, 1, 0, 0, 0}};
  for (int t = 0; t < 2; ++t)
  {
    positions[t] = gltf.AddFloats(std::vector<float>(corners[t], corners[t] + 9), "VEC3");
    uvs[t] = gltf.AddFloats(std::vector<float>(cornerUVs[t], cornerUVs[t] + 6), "VEC2");
    normals[t] = gltf.AddFloats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
    indices[t] = gltf.AddIndices({0, 1, 2});
  }
  std::string primitives;
  for (int t = 0; t < 2; ++t)
    primitives += std::string(t ? "," : "") + "{\"attributes\":{\"POSITION\":" + std::to_string(positions[t]) +
                  ",\"NORMAL\":" + std::to_string(normals[t]) + ",\"TEXCOORD_0\":" + std::to_string(uvs[t]) +
                  "},\"indices\":" + std::to_string(indices[t]) + ",\"material\":" + std::to_string(t) + "}";
  folder.Write(name,
               gltf.Document("\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"name\":\"Quad\",\"mesh\":0}],"
                             "\"meshes\":[{\"name\":\"Quad\",\"primitives\":[" +
                             primitives +
                             "]}],\"materials\":[{\"name\":\"Wood\",\"pbrMetallicRoughness\":{\"baseColorTexture\":"
                             "{\"index\":0}}},{\"name\":\"Stone\",\"pbrMetallicRoughness\":{\"baseColorTexture\":"
                             "{\"index\":1}}}],\"textures\":[{\"source\":0},{\"source\":1}],\"images\":[{\"uri\":"
                             "\"C:\\\\art\\\\wood.tga\"},{\"uri\":\"stone.png\"}]"));
}

// A glTF rotation of the angle (radians) about z, as x, y, z, w.
inline std::vector<float> RotationZ(float angle)
{
  return {0, 0, std::sin(angle / 2), std::cos(angle / 2)};
}

// A two-bone skeleton, Hip at the origin and Knee mKneeLength above it (glTF is y up), with an
// animation of mSeconds that turns the knee from 0 to 90 degrees about z. With mMesh, a strip
// of three rows of two vertices at heights 0, 1 and 2 is skinned to it: the bottom row to Hip,
// the middle row half to each, the top row to Knee.
struct SkeletonScene
{
  bool mMesh = true;
  bool mSecondMesh = false; // a second node with the same skinned mesh
  float mKneeLength = 1.0f;
  std::string mAnimation = "Idle"; // empty: no animation
  float mSeconds = 1.0f;
  float mRootScale = 1.0f; // not 1: the skeleton hangs under an "Armature" node of that scale
};

inline std::string SkinnedGltf(const SkeletonScene& scene)
{
  GltfWriter gltf;
  std::string animations;
  if (!scene.mAnimation.empty())
  {
    int times = gltf.AddFloats({0.0f, scene.mSeconds}, "SCALAR");
    std::vector<float> turns = RotationZ(0.0f);
    std::vector<float> end = RotationZ(1.5707964f);
    turns.insert(turns.end(), end.begin(), end.end());
    int rotations = gltf.AddFloats(turns, "VEC4");
    animations = ",\"animations\":[{\"name\":\"" + scene.mAnimation +
                 "\",\"channels\":[{\"sampler\":0,\"target\":{\"node\":2,\"path\":\"rotation\"}}],\"samplers\":[{"
                 "\"input\":" +
                 std::to_string(times) + ",\"output\":" + std::to_string(rotations) +
                 ",\"interpolation\":\"LINEAR\"}]}]";
  }
  std::string length = std::to_string(scene.mKneeLength);
  const std::string skinned = scene.mMesh ? ",\"mesh\":0,\"skin\":0" : "";
  std::string nodes = "\"nodes\":[{\"name\":\"Body\"" + skinned +
                      "},{\"name\":\"Hip\",\"children\":[2]},{\"name\":\"Knee\",\"translation\":[0," + length +
                      ",0]},{\"name\":\"Body2\"" + skinned + "}]";
  std::string meshes;
  if (scene.mMesh)
  {
    int positions = gltf.AddFloats({-0.1f, 0, 0, 0.1f, 0, 0, -0.1f, 1, 0, 0.1f, 1, 0, -0.1f, 2, 0, 0.1f, 2, 0}, "VEC3");
    int normals = gltf.AddFloats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
    int uvs = gltf.AddFloats({0, 0, 1, 0, 0, 0.5f, 1, 0.5f, 0, 1, 1, 1}, "VEC2");
    int joints = gltf.AddJoints({0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    int weights = gltf.AddFloats({1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
                                 "VEC4");
    int indices = gltf.AddIndices({0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4});
    int inverseBind = gltf.AddFloats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                      0, 0, -scene.mKneeLength, 0, 1},
                                     "MAT4");
    meshes = ",\"meshes\":[{\"name\":\"Body\",\"primitives\":[{\"attributes\":{\"POSITION\":" +
             std::to_string(positions) + ",\"NORMAL\":" + std::to_string(normals) +
             ",\"TEXCOORD_0\":" + std::to_string(uvs) + ",\"JOINTS_0\":" + std::to_string(joints) +
             ",\"WEIGHTS_0\":" + std::to_string(weights) + "},\"indices\":" + std::to_string(indices) +
             "}]}],\"skins\":[{\"joints\":[1,2],\"inverseBindMatrices\":" + std::to_string(inverseBind) + "}]";
  }
  std::string roots = scene.mSecondMesh ? "[0,1,3]" : "[0,1]";
  if (scene.mRootScale != 1.0f)
  {
    const std::string s = std::to_string(scene.mRootScale);
    nodes.pop_back();
    nodes += ",{\"name\":\"Armature\",\"scale\":[" + s + "," + s + "," + s + "],\"children\":[1]}]";
    roots = scene.mSecondMesh ? "[0,4,3]" : "[0,4]";
  }
  return gltf.Document("\"scene\":0,\"scenes\":[{\"nodes\":" + roots + "}]," + nodes + meshes + animations);
}
// An asymmetric marker: a tetrahedron with a corner at the origin and one each 1 to the right,
// 2 up and 3 to the front (towards the viewer), written in a file's own axes. Converted, every
// file of it must give the same corners.
inline std::vector<float> MarkerCorners(bool zUp)
{
  return zUp ? std::vector<float>{0, 0, 0, 1, 0, 0, 0, 0, 2, 0, -3, 0}
             : std::vector<float>{0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
}

inline std::string Numbers(const std::vector<float>& values, const char* separator)
{
  std::string text;
  for (size_t i = 0; i < values.size(); ++i)
    text += (i ? separator : "") + std::to_string(values[i]);
  return text;
}

// glTF is y up.
inline std::string MarkerGltf()
{
  GltfWriter gltf;
  int positions = gltf.AddFloats(MarkerCorners(false), "VEC3");
  int indices = gltf.AddIndices({0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2});
  return gltf.Document("\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"name\":\"Marker\",\"mesh\":0}],"
                       "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" +
                       std::to_string(positions) + "},\"indices\":" + std::to_string(indices) + "}]}]");
}

inline std::string MarkerCollada()
{
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
         "<asset><unit name=\"meter\" meter=\"1\"/><up_axis>Z_UP</up_axis></asset>\n"
         "<library_geometries><geometry id=\"marker\" name=\"Marker\"><mesh>\n"
         "<source id=\"p\"><float_array id=\"pa\" count=\"12\">" +
         Numbers(MarkerCorners(true), " ") +
         "</float_array><technique_common><accessor source=\"#pa\" count=\"4\" stride=\"3\">"
         "<param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/>"
         "</accessor></technique_common></source>\n"
         "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>\n"
         "<triangles count=\"4\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
         "<p>0 1 2 0 2 3 0 3 1 1 3 2</p></triangles>\n"
         "</mesh></geometry></library_geometries>\n"
         "<library_visual_scenes><visual_scene id=\"s\"><node id=\"n\" name=\"Marker\">"
         "<instance_geometry url=\"#marker\"/></node></visual_scene></library_visual_scenes>\n"
         "<scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>\n";
}

// FBX (as text) in either axis system it can state, with further objects and connections.
inline std::string MarkerFbx(bool zUp, const std::string& objects = "", const std::string& connections = "")
{
  auto property = [](const char* name, int value) {
    return std::string("\t\tP: \"") + name + "\", \"int\", \"Integer\", \"\"," + std::to_string(value) + "\n";
  };
  return "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
         "GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n" +
         property("UpAxis", zUp ? 2 : 1) + property("UpAxisSign", 1) + property("FrontAxis", zUp ? 1 : 2) +
         property("FrontAxisSign", zUp ? -1 : 1) + property("CoordAxis", 0) + property("CoordAxisSign", 1) +
         "\t}\n}\nObjects:  {\n\tGeometry: 1000, \"Geometry::marker\", \"Mesh\" {\n\t\tVertices: *12 {\n\t\t\ta: " +
         Numbers(MarkerCorners(zUp), ",") +
         "\n\t\t}\n\t\tPolygonVertexIndex: *12 {\n\t\t\ta: 0,1,-3,0,2,-4,0,3,-2,1,3,-3\n\t\t}\n"
         "\t\tGeometryVersion: 124\n\t}\n\tModel: 2000, \"Model::Marker\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n" +
         objects + "}\nConnections:  {\n\tC: \"OO\",1000,2000\n\tC: \"OO\",2000,0\n" + connections + "}\n";
}

// An FBX take of frames 10 to 19 (at 30 a second) that moves the marker 5 along its x.
inline std::string MarkerFbxTakeOfFrames10To19()
{
  const std::string frame10 = "15395386000";
  const std::string frame19 = "29251233400";
  return MarkerFbx(
    false,
    "\tAnimationStack: 3000, \"AnimStack::Take\", \"\" {\n\t\tProperties70:  {\n"
    "\t\t\tP: \"LocalStart\", \"KTime\", \"Time\", \"\"," +
      frame10 + "\n\t\t\tP: \"LocalStop\", \"KTime\", \"Time\", \"\"," + frame19 +
      "\n\t\t}\n\t}\n\tAnimationLayer: 3001, \"AnimLayer::Base\", \"\" {\n\t}\n"
      "\tAnimationCurveNode: 3002, \"AnimCurveNode::T\", \"\" {\n\t\tProperties70:  {\n"
      "\t\t\tP: \"d|X\", \"Number\", \"\", \"A\",0\n\t\t\tP: \"d|Y\", \"Number\", \"\", \"A\",0\n"
      "\t\t\tP: \"d|Z\", \"Number\", \"\", \"A\",0\n\t\t}\n\t}\n"
      "\tAnimationCurve: 3003, \"AnimCurve::\", \"\" {\n\t\tDefault: 0\n\t\tKeyVer: 4009\n"
      "\t\tKeyTime: *2 {\n\t\t\ta: " +
      frame10 + "," + frame19 +
      "\n\t\t}\n\t\tKeyValueFloat: *2 {\n\t\t\ta: 0,5\n\t\t}\n\t\tKeyAttrFlags: *1 {\n\t\t\ta: 24836\n\t\t}\n"
      "\t\tKeyAttrDataFloat: *4 {\n\t\t\ta: 0,0,0,0\n\t\t}\n\t\tKeyAttrRefCount: *1 {\n\t\t\ta: 2\n\t\t}\n\t}\n",
    "\tC: \"OO\",3001,3000\n\tC: \"OO\",3002,3001\n\tC: \"OP\",3002,2000, \"Lcl Translation\"\n"
    "\tC: \"OP\",3003,3002, \"d|X\"\n");
}

// A skin cluster of one bone that weights control point 0 and control point 99, which the
// marker does not have.
inline std::string MarkerFbxWeightingAMissingVertex()
{
  return MarkerFbx(true,
                   "\tDeformer: 4000, \"Deformer::Skin\", \"Skin\" {\n\t\tVersion: 101\n\t}\n"
                   "\tDeformer: 4001, \"SubDeformer::Cluster bone\", \"Cluster\" {\n\t\tVersion: 100\n"
                   "\t\tIndexes: *2 {\n\t\t\ta: 0,99\n\t\t}\n\t\tWeights: *2 {\n\t\t\ta: 1,1\n\t\t}\n"
                   "\t\tTransform: *16 {\n\t\t\ta: 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1\n\t\t}\n"
                   "\t\tTransformLink: *16 {\n\t\t\ta: 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1\n\t\t}\n\t}\n"
                   "\tModel: 5000, \"Model::Bone\", \"LimbNode\" {\n\t\tVersion: 232\n\t}\n",
                   "\tC: \"OO\",4000,1000\n\tC: \"OO\",4001,4000\n\tC: \"OO\",5000,4001\n\tC: \"OO\",5000,0\n");
}
} // namespace ModelFixtures
