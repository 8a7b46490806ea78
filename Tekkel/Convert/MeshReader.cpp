/*
 * Turns the scene's mesh nodes into the parts, vertices, weights and bones of mData. ReadMesh
 * handles one node at a time: ReadSkin gathers weights per control point, ReadPolygons gives each
 * triangle corner its own vertex with a copy of those weights, ReadTexture picks a default
 * texture, and SplitByMaterial cuts a node of several meshes into one part per mesh that has
 * triangles. SourceMeshParts carries the numbering between these steps. Script settings are handed
 * out along the way by mNextMeshSettings, one entry per resulting part or skipped node.
 */
#include "Tekkel/Convert/MeshReader.h"

#include <algorithm>
#include <map>
#include <string>

#include "Shared/Foundation/TextHelpers.h"
#include "Tekkel/Convert/ConvertLog.h"
#include "Tekkel/Import/SourceScene.h"

namespace
{
// "Rock.dds" gives "Rock"; any other text stays whole.
std::string DerivedMapBase(const std::string& texture)
{
  const std::string extension = ".dds";
  // Keeps the subtraction below from wrapping round on names shorter than the extension. The
  // comparison ignores case, so ROCK.DDS gives ROCK.
  if (texture.size() < extension.size())
    return texture;
  return ToLower(texture.substr(texture.size() - extension.size())) == extension ? texture.substr(0, texture.size() - extension.size()) : texture;
}

// One corner's position, texture coordinate, normal and tangents; placed by the node's global
// transform when one is given.
void WriteCorner(const SourceMesh& mesh, uint32_t corner, const Matrix* global, ModelVertex& vertex)
{
  vertex.mPosition = global ? TransformPoint(mesh.mPositions[corner], *global) : mesh.mPositions[corner];
  if (!mesh.mUVSets.empty())
  {
    // Only the last set is kept.
    const std::array<float, 2>& uv = mesh.mUVSets.back()[corner];
    vertex.mU = uv[0];
    // The v axis is turned over: 0.25 becomes 0.75.
    vertex.mV = 1.0f - uv[1];
  }
  if (!mesh.mNormals.empty())
  {
    vertex.mNormal = global ? mesh.mNormals[corner] * *global : mesh.mNormals[corner];
    vertex.mNormal.Normalize();
  }
  if (!mesh.mTangents.empty())
  {
    vertex.mTangent = mesh.mTangents[corner];
    vertex.mBitangent = mesh.mBitangents[corner];
  }
}

void Override(const std::string& value, const char* line, std::string& name)
{
  if (value.empty())
    return;
  ConvertLog::Console(line + value + "\n");
  name = value;
}
} // namespace

MeshReader::MeshReader(ModelData& data, const SourceScene& scene) : mData(data), mScene(scene)
{
  mScene.GlobalTransforms(nullptr, 0.0, mGlobal);
}

void MeshReader::ReadMeshes()
{
  for (size_t node = 0; node < mScene.mNodes.size(); ++node)
    if (!mScene.mNodes[node].mMeshes.empty())
      ReadMesh(int32_t(node));
}

void MeshReader::ReadMesh(int32_t node)
{
  const std::vector<MeshSettings>& settings = mData.mMeshSettings;
  // Looks at the counter anew on each call and gives null once the script's entries are used up,
  // which leaves the remaining parts with their defaults.
  auto nextSettings = [&]() -> const MeshSettings* {
    int32_t next = mData.mNextMeshSettings;
    return next >= 0 && size_t(next) < settings.size() ? &settings[size_t(next)] : nullptr;
  };
  if (const MeshSettings* skip = nextSettings(); skip && skip->mSkipImport)
  {
    ++mData.mNextMeshSettings;
    return;
  }
  Tekkel::ModelPart& part = mData.mParts.emplace_back();
  part.mMeshName = mScene.mNodes[size_t(node)].mName;
  ConvertLog::Console("Reading mesh: " + part.mMeshName + "\n");
  // Vertices of a static model are placed by the node's transform as they are read, so only an
  // animated model's parts carry it as their matrix.
  if (mData.mHasAnimations && !mData.mIgnoreMeshTransforms)
    part.mMatrix = mGlobal[size_t(node)];

  SourceMeshParts parts;
  ReadMeshRecord& record = mMeshes.emplace_back();
  record.mNode = node;
  // ReadPolygons copies from the weights and start offsets filled here, and SplitByMaterial in
  // turn needs the indices and triangle numbers of ReadPolygons.
  ReadSkin(node, parts, record);
  ReadPolygons(node, parts);
  ReadTexture(node);
  // Kept as an index, since adding split parts can move the storage of mParts and leave the
  // reference above dangling.
  size_t first = mData.mParts.size() - 1;
  int count = SplitByMaterial(parts);
  // Raised only after the split, which records the old value as the source mesh of its parts.
  ++mData.mMeshCount;
  for (int i = 0; i < count; ++i)
  {
    // The first piece stays in the mesh's own slot and the others are at the end: with first 4,
    // count 3 and 7 parts in all, they are 4, 5 and 6.
    size_t index = i == 0 ? first : mData.mParts.size() - size_t(count) + size_t(i);
    if (const MeshSettings* apply = nextSettings())
      ApplyMeshSettings(*apply, mData.mParts[index]);
    ++mData.mNextMeshSettings;
  }
}

void MeshReader::ReadSkin(int32_t node, SourceMeshParts& parts, ReadMeshRecord& record)
{
  const Matrix& meshGlobal = mGlobal[size_t(node)];
  // One bone per skeleton node the mesh names, whichever of the node's meshes names it.
  std::map<std::string, int32_t, std::less<>> bonesOfMesh;
  for (uint32_t mesh : mScene.mNodes[size_t(node)].mMeshes)
  {
    // The node's meshes share one run of control points: with 4 and 3 points they start at 0 and
    // 4, and the total is 7.
    parts.mControlPointStart.push_back(parts.mControlPoints);
    parts.mControlPoints += uint32_t(mScene.mMeshes[mesh].mPositions.size());
  }
  parts.mWeights.resize(parts.mControlPoints);
  const std::vector<uint32_t>& meshes = mScene.mNodes[size_t(node)].mMeshes;
  for (size_t m = 0; m < meshes.size(); ++m)
    for (const SourceBone& source : mScene.mMeshes[meshes[m]].mBones)
    {
      // A bone without a node of its name is left out along with its weights.
      int32_t link = mScene.FindNode(source.mName);
      if (link < 0)
        continue;
      // The index counts over the bones of the whole model, but the map is new for each mesh node,
      // so a skeleton node used by two of them yields two bones, each with its own meshGlobal.
      auto [found, added] = bonesOfMesh.try_emplace(source.mName, int32_t(mData.mBones.size()));
      if (added)
      {
        Tekkel::ModelBone& bone = mData.mBones.emplace_back();
        bone.mName = source.mName;
        // Call this offset O and the mesh's global transform G. Entry 5 below becomes inverse(O) x
        // G, whose inverse is inverse(G) x O, so 4 x inverse(5) gives O back.
        bone.mMatrices[0] = source.mOffset;
        bone.mMatrices[1] = meshGlobal;
        bone.mMatrices[3] = mGlobal[size_t(link)];
        bone.mMatrices[4] = meshGlobal;
        // The bone's global transform at binding, such that 0 = 4 x inverse(5).
        bone.mMatrices[5] = Inverse(source.mOffset) * meshGlobal;
        record.mBoneNodes.push_back(link);
      }
      for (const SourceWeight& weight : source.mWeights)
        parts.mWeights[parts.mControlPointStart[m] + weight.mVertex].push_back({found->second, weight.mWeight});
    }
}

void MeshReader::ReadPolygons(int32_t node, SourceMeshParts& parts)
{
  const std::vector<uint32_t>& meshes = mScene.mNodes[size_t(node)].mMeshes;
  size_t polygons = 0;
  bool severalUVSets = false;
  for (uint32_t mesh : meshes)
  {
    polygons += mScene.mMeshes[mesh].mFaceSizes.size();
    severalUVSets = severalUVSets || mScene.mMeshes[mesh].mUVSets.size() > 1;
  }
  if (severalUVSets)
    ConvertLog::Error("TkelWriter::ReadPolygons", __LINE__,
                      "Importer does not support multiple sets of UVs, only one will be used.");
  const size_t base = mData.mVertices.size();
  mData.mVertices.resize(base + 3 * polygons);
  mData.mVertexWeights.resize(base + 3 * polygons);
  Tekkel::ModelPart& part = mData.mParts.back();
  // Null for an animated model, whose vertices stay in mesh space and are placed later by part
  // matrices or bones.
  const Matrix* global = mData.mHasAnimations ? nullptr : &mGlobal[size_t(node)];
  size_t w = base;
  for (size_t m = 0; m < meshes.size(); ++m)
  {
    const SourceMesh& mesh = mScene.mMeshes[meshes[m]];
    size_t corner = 0;
    for (uint32_t size : mesh.mFaceSizes)
    {
      // Reading of the node ends at the first such face. Triangles already read stay, and no index
      // points at the rest of the block.
      if (size != 3)
      {
        ConvertLog::Error("TkelWriter::ReadPolygons", __LINE__, "Model has non triangular polygons.");
        return;
      }
      for (uint32_t k = 0; k < 3; ++k, ++w)
      {
        uint32_t point = mesh.mFaceCorners[corner + k];
        part.mIndices.push_back(uint32_t(w));
        WriteCorner(mesh, point, global, mData.mVertices[w]);
        mData.mVertexWeights[w] = parts.mWeights[parts.mControlPointStart[m] + point];
      }
      corner += 3;
      // Not the scene's material number but the mesh's place within the node, so SplitByMaterial
      // really separates by source mesh.
      parts.mTriangleMaterials.push_back(int32_t(m));
    }
  }
}

std::string MeshReader::TextureName(const std::string& fileName)
{
  // Cuts after the last separator of either kind; without one, find_last_of gives npos and npos +
  // 1 is 0, so the whole name stays. As an example, art/rock.v2.png becomes rock.v2.dds.
  std::string name = fileName.substr(fileName.find_last_of('\\') + 1);
  name = name.substr(name.find_last_of('/') + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot) + ".dds";
}

void MeshReader::ReadTexture(int32_t node)
{
  Tekkel::ModelPart& part = mData.mParts.back();
  for (uint32_t mesh : mScene.mNodes[size_t(node)].mMeshes)
  {
    uint32_t material = mScene.mMeshes[mesh].mMaterial;
    if (material >= mScene.mMaterials.size())
      continue;
    for (const std::string& file : mScene.mMaterials[material].mDiffuseTextures)
    {
      // The last texture found wins, and all pieces of a split start with it.
      part.mTexture = TextureName(file);
      ConvertLog::Console("Default Texture for mesh is " + part.mTexture + "\n");
    }
  }
}

int MeshReader::SplitByMaterial(const SourceMeshParts& parts)
{
  const size_t first = mData.mParts.size() - 1;
  // Sorted and without repeats, so a number's position is its piece: from 0, 0, 2, 2 come two
  // pieces, and mesh 1, without triangles, gets none.
  std::vector<int32_t> materials = parts.mTriangleMaterials;
  std::sort(materials.begin(), materials.end());
  materials.erase(std::unique(materials.begin(), materials.end()), materials.end());
  // Every part records its source mesh, also one without triangles.
  mData.mPartSourceMesh.push_back(mData.mMeshCount);
  if (mScene.mNodes[size_t(mMeshes.back().mNode)].mMeshes.size() == 1)
    return 1;
  // The empty part stays in mParts, and a count of 0 uses up no settings entry.
  if (materials.empty())
    return 0;
  const int count = int(materials.size());
  ConvertLog::Console("Spliting mesh into " + std::to_string(count) + " parts\n");
  Tekkel::ModelPart whole = std::move(mData.mParts[first]);
  std::vector<Tekkel::ModelPart> split(materials.size());
  for (Tekkel::ModelPart& part : split)
  {
    part.mMeshName = whole.mMeshName;
    part.mTexture = whole.mTexture;
    part.mNormalMap = whole.mNormalMap;
    // The node's transform stays with every piece of the mesh.
    part.mMatrix = whole.mMatrix;
  }
  const size_t triangles = std::min(parts.mTriangleMaterials.size(), whole.mIndices.size() / 3);
  for (size_t j = 0; j < triangles; ++j)
  {
    size_t to = size_t(std::lower_bound(materials.begin(), materials.end(), parts.mTriangleMaterials[j]) -
                       materials.begin());
    const uint32_t* triangle = &whole.mIndices[3 * j];
    split[to].mIndices.insert(split[to].mIndices.end(), triangle, triangle + 3);
  }
  mData.mParts[first] = std::move(split[0]);
  for (int i = 1; i < count; ++i)
  {
    // Each added part brings its own source mesh entry, which keeps mPartSourceMesh in step with
    // mParts.
    mData.mParts.push_back(std::move(split[size_t(i)]));
    mData.mPartSourceMesh.push_back(mData.mMeshCount);
  }
  return count;
}

void MeshReader::ApplyMeshSettings(const MeshSettings& settings, Tekkel::ModelPart& part)
{
  if (!settings.mTexture.empty())
  {
    ConvertLog::Console("Overriding texture with: " + settings.mTexture + "\n");
    part.mTexture = settings.mTexture;
  }
  const std::string base = DerivedMapBase(settings.mTexture);
  part.mNormalMap = base + "_normal.dds";
  part.mRoughnessMap = base + "_roughness.dds";
  part.mMetallicMap = base + "_metallic.dds";
  part.mAmbientOcclusionMap = base + "_ambient_occlusion.dds";
  part.mEmissiveMap = base + "_emissive.dds";
  part.mRoughnessMetallicMap = base + "_roughness_metallic";
  part.mMetalness = settings.mMetalness;
  part.mRoughness = settings.mRoughness;
  part.mShaderType = settings.mShaderType;
  part.mAlphaShaderType = settings.mAlphaShaderType;
  part.mSplitByAlpha = settings.mSplitModelByAlpha;
  part.mExtraData = settings.mExtraData;
  // Has to follow the derived names, as a name given by the script replaces them: with Rock.dds as
  // texture and Flat.dds as mTextureNormalmap, the normal map is Flat.dds while the roughness map
  // stays Rock_roughness.dds.
  Override(settings.mTextureNormalmap, "Overriding normal map texture with: ", part.mNormalMap);
  Override(settings.mTextureRoughness, "Overriding roughness texture with: ", part.mRoughnessMap);
  Override(settings.mTextureMetallic, "Overriding metallic texture with: ", part.mMetallicMap);
  Override(settings.mTextureRoughnessMetallic, "Overriding roughness/metallic texture with: ",
           part.mRoughnessMetallicMap);
  Override(settings.mTextureAmbientOcclusion, "Overriding ambient occlusion texture with: ",
           part.mAmbientOcclusionMap);
  Override(settings.mTextureEmissive, "Overriding emissive texture with: ", part.mEmissiveMap);
}
