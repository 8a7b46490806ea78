/*
 * Divides the triangles of flagged parts between an opaque and an alpha copy by testing the texels
 * each triangle covers. SplitByAlpha fills two parallel lists with one entry per source part,
 * loads a flagged part's texture through LoadAlpha and gives its triangles to SplitTriangles,
 * which asks TriangleTouchesAlpha about each. Only the index lists are divided; the job's vertices
 * are untouched. The job's parts are replaced after the loop has finished, so a texture that
 * cannot be loaded leaves the job as it was.
 */
#include "Tekkel/Convert/AlphaSplit.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Shared/World/DDSImage.h"
#include "Tekkel/Convert/AlphaPlane.h"
#include "Tekkel/Convert/ConvertLog.h"
#include "Tekkel/Convert/ToolPath.h"

namespace
{
// Texel coordinates are held within this, far outside any image, so their products fit.
constexpr double kFarTexel = 16777216.0; // 2^24

struct Point
{
  int64_t mX = 0;
  int64_t mY = 0;
};

// Twice the signed area of a, b and (x, y), positive on the inner side: a (0, 0), b (4, 0) and the
// point (0, 4) give 16. Coordinates within 2^24 keep each product within 2^50.
int64_t Edge(const Point& a, const Point& b, int64_t x, int64_t y)
{
  return (b.mX - a.mX) * (y - a.mY) - (b.mY - a.mY) * (x - a.mX);
}

// The texture of a flagged part, loaded; false when the pass must stop.
bool LoadAlpha(const ModelData& data, const Tekkel::ModelPart& part, DDSImage& image, std::vector<uint8_t>& alpha)
{
  const std::string path = ToolPath::FolderOf(data.mOutputFilename) + part.mTexture;
  if (LoadDDSFile(image, ToolPath::Resolve(path)) < 0)
  {
    ConvertLog::Console("Could not open texture file " + path + "\n");
    ConvertLog::Console("Canceling mesh split by alpha\n");
    return false;
  }
  alpha.clear();
  // Unlike a file that fails to load, an unreadable format does not stop the pass: the plane stays
  // empty and the part's triangles all go to the opaque half.
  if (ExtractAlphaPlane(image, alpha) < 0)
    ConvertLog::Console("Could not read texture file " + path + " unknown format\n");
  return true;
}

// One flagged part's triangles into its opaque and alpha halves; without an alpha plane every
// triangle stays opaque.
void SplitTriangles(const ModelData& data, const Tekkel::ModelPart& part, const DDSImage& image,
                    const std::vector<uint8_t>& alpha, Tekkel::ModelPart& opaque, Tekkel::ModelPart& translucent)
{
  // A trailing one or two indices that make no whole triangle are dropped.
  for (size_t i = 0; i + 2 < part.mIndices.size(); i += 3)
  {
    std::array<std::array<float, 2>, 3> uvs;
    for (size_t k = 0; k < 3; ++k)
    {
      const ModelVertex& vertex = data.mVertices[part.mIndices[i + k]];
      uvs[k] = {vertex.mU, vertex.mV};
    }
    Tekkel::ModelPart& to =
      AlphaSplit::TriangleTouchesAlpha(uvs, image.mWidth, image.mHeight, alpha) ? translucent : opaque;
    to.mIndices.insert(to.mIndices.end(), part.mIndices.begin() + long(i), part.mIndices.begin() + long(i) + 3);
  }
}
} // namespace

namespace AlphaSplit
{
bool TriangleTouchesAlpha(const std::array<std::array<float, 2>, 3>& uvs, uint32_t width, uint32_t height,
                          const std::vector<uint8_t>& alpha)
{
  if (width == 0 || height == 0 || alpha.empty())
    return false;
  Point p[3];
  for (size_t k = 0; k < 3; ++k)
  {
    if (!std::isfinite(uvs[k][0]) || !std::isfinite(uvs[k][1]))
      return false;
    // Rounding down keeps coordinates left of the image out of texel 0: -0.1 at width 4 gives -1,
    // where a plain cast would give 0. The clamp must come before the cast, since a double too
    // large for the integer has no defined result.
    p[k].mX = int64_t(std::clamp(std::floor(double(uvs[k][0]) * width), -kFarTexel, kFarTexel));
    p[k].mY = int64_t(std::clamp(std::floor(double(uvs[k][1]) * height), -kFarTexel, kFarTexel));
  }
  // Inside means on the left of every edge, so the corners go round the other way when the
  // triangle is wound clockwise.
  if (Edge(p[0], p[1], p[2].mX, p[2].mY) < 0)
    std::swap(p[1], p[2]);
  // The bounding box is cut to the image, with no wrapping. A triangle wholly outside leaves an
  // empty range: columns 5 to 9 at width 4 give minX 5 and maxX 3.
  const int64_t minX = std::max<int64_t>(0, std::min({p[0].mX, p[1].mX, p[2].mX}));
  const int64_t maxX = std::min<int64_t>(width - 1, std::max({p[0].mX, p[1].mX, p[2].mX}));
  const int64_t minY = std::max<int64_t>(0, std::min({p[0].mY, p[1].mY, p[2].mY}));
  const int64_t maxY = std::min<int64_t>(height - 1, std::max({p[0].mY, p[1].mY, p[2].mY}));
  const size_t last = alpha.size() - 1;
  for (int64_t y = minY; y <= maxY; ++y)
  {
    // Each edge function grows by a fixed step per texel along the row.
    int64_t e[3] = {Edge(p[1], p[2], minX, y), Edge(p[2], p[0], minX, y), Edge(p[0], p[1], minX, y)};
    const int64_t step[3] = {-(p[2].mY - p[1].mY), -(p[0].mY - p[2].mY), -(p[1].mY - p[0].mY)};
    for (int64_t x = minX; x <= maxX; ++x)
    {
      // Zero counts as inside, so a triangle whose corners all fall in one texel still tests that
      // texel.
      if (e[0] >= 0 && e[1] >= 0 && e[2] >= 0 &&
          alpha[std::min(size_t(y) * width + size_t(x), last)] < kOpaqueAlpha)
        return true;
      for (int i = 0; i < 3; ++i)
        e[i] += step[i];
    }
  }
  return false;
}

void SplitByAlpha(ModelData& data)
{
  if (std::none_of(data.mParts.begin(), data.mParts.end(), [](const auto& part) { return part.mSplitByAlpha; }))
    return;
  std::vector<Tekkel::ModelPart> opaque;
  std::vector<Tekkel::ModelPart> translucent;
  for (const Tekkel::ModelPart& part : data.mParts)
  {
    // These references hold only until the next part is appended. Unflagged parts get an entry in
    // both lists too, so that one index serves both.
    Tekkel::ModelPart& solid = opaque.emplace_back(part);
    Tekkel::ModelPart& seeThrough = translucent.emplace_back(part);
    seeThrough.mIndices.clear();
    if (!part.mSplitByAlpha)
      continue;
    solid.mIndices.clear();
    seeThrough.mShaderType = part.mAlphaShaderType;
    DDSImage image;
    std::vector<uint8_t> alpha;
    if (!LoadAlpha(data, part, image, alpha))
      return;
    SplitTriangles(data, part, image, alpha, solid, seeThrough);
  }
  const std::vector<int32_t> sourceMesh = data.mPartSourceMesh;
  data.mParts.clear();
  data.mPartSourceMesh.clear();
  // Halves without triangles vanish, and both halves of a part keep its source mesh: parts from
  // meshes 0 and 1, the second one split, give the sources 0, 1, 1.
  for (size_t i = 0; i < opaque.size(); ++i)
    for (Tekkel::ModelPart* half : {&opaque[i], &translucent[i]})
      if (!half->mIndices.empty())
      {
        data.mParts.push_back(std::move(*half));
        data.mPartSourceMesh.push_back(i < sourceMesh.size() ? sourceMesh[i] : int32_t(i));
      }
}
} // namespace AlphaSplit
