/*
 * Loads the height, sediment, water and region noise images, keeps the regions added by scripts,
 * and answers what the ground is like at a position. Initialize sets the size first, because the
 * pixel scale and range check depend on the bounds. Regions must be added before ResolveNames
 * turns their names into IDs, and CheckRegions then tests the result. Two units are in use:
 * bounds, region seeds and column heights count half cells, while the sampling methods and the
 * region tree count whole cells.
 */
#include "Server/WorldMap/WorldMap.h"
#include "Platform/Files/ContentPath.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/Random.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/World/DDSImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

WorldMap* gWorldMap = nullptr;

namespace
{
constexpr int kMinRegionTreeLevel = RegionTreeBranch::kSeedLevel + 1;
constexpr int kRegionSeedCount = 100;
} // namespace

WorldMap::WorldMap()
{
  // Gives the root a level above the seed leaves even before a map size is set.
  mRegionTree.mLevel = kMinRegionTreeLevel;
}

bool WorldMap::IsValidMapSize(int32_t x, int32_t y, int32_t z)
{
  if (x <= 0 || y <= 0 || z <= 0 || x > kMaxMapSize || y > kMaxMapSize || z > kMaxMapSize)
  {
    LOG_ERROR("Map sizes must lie between 1 and " + std::to_string(kMaxMapSize) + ": " + std::to_string(x) + " x " +
              std::to_string(y) + " x " + std::to_string(z));
    return false;
  }
  return true;
}

int32_t WorldMap::ColumnGridEdge(int32_t size)
{
  // Counts the whole 32-unit squares across the outer bounds: size 1000 gives 1064 / 32 = 33.25,
  // so 33. The remaining strip has no column of its own.
  float half = float(size / 2);
  return int32_t(((half + 32.0f) - (-half - 32.0f)) * 0.03125f);
}

bool WorldMap::SetMapSize(int32_t x, int32_t y, int32_t z)
{
  // A rejected size returns before anything is changed, so the previous map stays as it was.
  if (!IsValidMapSize(x, y, z))
    return false;
  mMapSize[0] = x;
  mMapSize[1] = y;
  mMapSize[2] = z;
  mMaxMapSize = std::max({x, y, z});
  // Size 1024 is halved seven times and gives level 8; size 200 gives 5, which is raised to 6
  // below.
  int level = 1;
  for (int32_t size = mMaxMapSize; size > 15; size /= 2)
    ++level;
  // Seeds live in level-5 leaves, so the root must lie above them even for small maps.
  // A new size starts without region seeds and with an empty region tree.
  mRegionSeeds.clear();
  for (RegionTreeBranch*& child : mRegionTree.mChildren)
  {
    // The root owns its children. The pointers are nulled so that a later search creates new
    // branches instead of following deleted ones.
    delete child;
    child = nullptr;
  }
  mRegionTree.mLevel = std::max(level, kMinRegionTreeLevel);
  // The halves are whole numbers, so size 1001 gets the same bounds as 1000: -500 to 500.
  mBoundsMax = Fpt3(float(x / 2), float(y / 2), float(z / 2));
  mBoundsMin = Fpt3(-float(x / 2), -float(y / 2), -float(z / 2));
  mOuterMax = mBoundsMax + Fpt3(32.0f, 32.0f, 32.0f);
  mOuterMin = mBoundsMin - Fpt3(32.0f, 32.0f, 32.0f);
  mColumnGridWidth = ColumnGridEdge(x);
  mColumnGridHeight = ColumnGridEdge(y);
  // Also drops the heights recorded for the previous size, since their indexes no longer fit.
  mColumnHeights.assign(size_t(mColumnGridWidth) * size_t(mColumnGridHeight), 0);
  return true;
}

int WorldMap::Initialize(const std::string& programFolder)
{
  SettingsFile settings;
  if (!settings.LoadSettings(SourcePath(programFolder, kSettingsName)))
  {
    LOG_ERROR(std::string("Could not open ") + kSourceFolder + kSettingsName);
    return -1;
  }
  // Must come before the maps are loaded and scaled: SetPixelsPerCell and CheckMapRange read the
  // bounds set here.
  if (!SetMapSize(settings.GetInt("Map Size X"), settings.GetInt("Map Size Y"), settings.GetInt("Map Size Z")))
    return -1;
  mSubRegionDensity = settings.GetInt("Sub Region Density");
  if (mSubRegionDensity <= 0)
  {
    LOG_ERROR(std::string(kSourceFolder) + kSettingsName + ": \"Sub Region Density\" must be above 0");
    return -1;
  }
  // The height map has to load first, as it sets the image size the other two are compared with.
  if (LoadFloatMap(programFolder, "heightmap.dds", mHeightMap) < 0 ||
      LoadFloatMap(programFolder, "SedimentMap.dds", mSedimentMap) < 0 ||
      LoadFloatMap(programFolder, "WaterMap.dds", mWaterMap) < 0)
    return -1;
  SetPixelsPerCell();
  if (CheckMapRange(settings.GetFloat("Map Import Scale")) < 0)
    return -1;
  mNoise.Build();
  return LoadRegionNoise(programFolder);
}

std::string WorldMap::SourcePath(const std::string& programFolder, const std::string& name)
{
  std::string path;
  if (ResolveContentPath(programFolder, std::string(kSourceFolder) + name, path) == eContentFound)
    return path;
  // When the lookup does not find the file, the plain path is returned anyway, and the caller's
  // load reports the failure.
  return programFolder + kSourceFolder + name;
}

int WorldMap::LoadFloatMap(const std::string& programFolder, const std::string& name, std::vector<float>& map)
{
  DDSImage image;
  if (LoadDDSFile(image, SourcePath(programFolder, name)) < 0 || image.mFaces.empty() || image.mFaces[0].empty())
  {
    LOG_ERROR(std::string("Could not load data source: ") + kSourceFolder + name);
    return -1;
  }
  if (image.mFormat != eFormatR32Float)
  {
    LOG_ERROR(std::string("data source in unsupported format: ") + kSourceFolder + name);
    return -1;
  }
  const std::vector<uint8_t>& surface = image.mFaces[0][0];
  size_t pixels = size_t(image.mWidth) * image.mHeight;
  // The maps must have equal sizes because one set of pixel indexes from GetCorners is used for
  // all three. The height map is exempt, as it defines the size.
  if (&map != &mHeightMap && (int32_t(image.mWidth) != mImageWidth || int32_t(image.mHeight) != mImageHeight))
  {
    LOG_ERROR("Heightmap.dds and " + name + " data size mismatch");
    return -1;
  }
  // Checked before the copy, which would otherwise read past the end of a surface that is too
  // short.
  if (pixels == 0 || surface.size() < pixels * sizeof(float))
  {
    LOG_ERROR(std::string("Could not load data source: ") + kSourceFolder + name);
    return -1;
  }
  map.resize(pixels);
  std::memcpy(map.data(), surface.data(), pixels * sizeof(float));
  mImageWidth = int32_t(image.mWidth);
  mImageHeight = int32_t(image.mHeight);
  return 0;
}

int WorldMap::CheckMapRange(float scale)
{
  // A map of Z size 2048 has its outer top at 1056, which makes the limit 544 upwards and -544
  // downwards.
  const float limit = mOuterMax.mZ - 512.0f;
  for (size_t i = 0; i < mHeightMap.size(); ++i)
  {
    float& height = mHeightMap[i];
    float& sediment = mSedimentMap[i];
    float& water = mWaterMap[i];
    // The maps are scaled in place, so a second call on the same data would scale them twice.
    // After a failure the pixels beyond the faulty one are still unscaled.
    height *= scale;
    sediment *= scale;
    water *= scale;
    const char* fault = nullptr;
    // Written so that a NaN pixel fails too.
    if (!(height <= limit))
      fault = "heightmap.dds contains out of range information. Lower Map Import scale setting";
    else if (!(height - sediment >= -limit))
      fault = "SedimentMap.dds contains out of range information. Lower Map Import scale setting";
    else if (!(height + water <= limit))
      fault = "WaterMap.dds contains out of range information. Lower Map Import scale setting";
    if (fault)
    {
      LOG_ERROR(std::string(kSourceFolder) + fault);
      return -1;
    }
  }
  return 0;
}

int WorldMap::LoadRegionNoise(const std::string& programFolder)
{
  const char* name = "RegionNoise.dds";
  DDSImage image;
  if (LoadDDSFile(image, SourcePath(programFolder, name)) < 0 || image.mFaces.empty() || image.mFaces[0].empty())
  {
    LOG_ERROR(std::string("Could not load noise source: ") + kSourceFolder + name);
    return -1;
  }
  const std::vector<uint8_t>& surface = image.mFaces[0][0];
  if (surface.size() < size_t(kRegionNoiseSize))
  {
    LOG_ERROR(std::string(kSourceFolder) + name + " holds fewer than 65536 bytes in its first surface");
    return -1;
  }
  mRegionNoise.resize(kRegionNoiseSize);
  // Maps a byte to the range from 0 to just under 1: 128 becomes 0.5 and 255 about 0.996.
  for (int i = 0; i < kRegionNoiseSize; ++i)
    mRegionNoise[size_t(i)] = float(surface[size_t(i)]) * (1.0f / 256.0f);
  return 0;
}

void WorldMap::SetPixelsPerCell()
{
  // The factor 2 is there because the bounds count half cells: 1024 pixels across bounds 1024 wide
  // are 2 pixels per cell.
  mPixelsPerCell[0] = 2.0f * float(mImageWidth) / (mBoundsMax.mX - mBoundsMin.mX);
  mPixelsPerCell[1] = 2.0f * float(mImageHeight) / (mBoundsMax.mY - mBoundsMin.mY);
}

void WorldMap::ResolveNames(const std::function<int32_t(const std::string&)>& materialID,
  const std::function<int32_t(const std::string&)>& objectTypeID)
{
  for (RegionData& region : mRegions)
    for (SubRegionData& sub : region.mSubRegions)
    {
      sub.mSoilID = materialID(sub.mSoilName);
      // Needs the soil ID from the line before, which stands in when no riverbed is named.
      sub.mRiverbedID = sub.mRiverbedName.empty() ? sub.mSoilID : materialID(sub.mRiverbedName);
      sub.mFlora.MakeCumulative();
      // Flora entries name object types; topsoil and rock entries name materials.
      for (ObjectPickerEntry& entry : sub.mFlora.mEntries)
        entry.mID = objectTypeID(entry.mName);
      for (ObjectPickerEntry& entry : sub.mTopsoil.mEntries)
        entry.mID = materialID(entry.mName);
      for (ObjectPickerEntry& entry : sub.mRock.mEntries)
        entry.mID = materialID(entry.mName);
    }
}

int WorldMap::CheckRegions() const
{
  // PlaceRegionSeeds hands out regions 0 and 1, so both must exist.
  if (mRegions.size() < 2)
  {
    LOG_ERROR("World generation needs at least two regions; the scripts added " + std::to_string(mRegions.size()));
    return -1;
  }
  for (size_t r = 0; r < mRegions.size(); ++r)
  {
    const std::string name = "Region " + std::to_string(r);
    if (mRegions[r].mSubRegions.empty())
    {
      LOG_ERROR(name + " has no sub-regions");
      return -1;
    }
    for (size_t s = 0; s < mRegions[r].mSubRegions.size(); ++s)
    {
      const SubRegionData& sub = mRegions[r].mSubRegions[s];
      const std::string where = name + " sub-region " + std::to_string(s);
      // all_of is true for an empty list, so missing rock needs its own test. Empty topsoil is
      // allowed: GroundValue then uses the soil.
      bool rockResolved = !sub.mRock.mEntries.empty() &&
                          std::all_of(sub.mRock.mEntries.begin(), sub.mRock.mEntries.end(),
                            [](const ObjectPickerEntry& e) { return e.mID >= 0; });
      bool topsoilResolved = std::all_of(sub.mTopsoil.mEntries.begin(), sub.mTopsoil.mEntries.end(),
        [](const ObjectPickerEntry& e) { return e.mID >= 0; });
      if (!rockResolved)
      {
        LOG_ERROR(where + " has no rock, or a rock material that does not exist");
        return -1;
      }
      if (sub.mSoilID < 0 || sub.mRiverbedID < 0 || !topsoilResolved)
      {
        LOG_ERROR(where + " names a soil, riverbed or topsoil material that does not exist");
        return -1;
      }
    }
  }
  return 0;
}

void WorldMap::PlaceRegionSeeds()
{
  float wx = mOuterMax.mX - mOuterMin.mX;
  float wy = mOuterMax.mY - mOuterMin.mY;
  float centreX = (mOuterMax.mX + mOuterMin.mX) * 0.5f;
  float centreY = (mOuterMax.mY + mOuterMin.mY) * 0.5f;
  // Radius of the central area given to region 0: 200 units on a map whose longer side is 1000.
  // Seeds farther out get region 1.
  float middle = 0.2f * float(std::max(mMapSize[0], mMapSize[1]));
  for (int i = 0; i < kRegionSeedCount; ++i)
  {
    RegionSeed seed;
    // x is drawn before y in a separate statement, which fixes the order of the random draws.
    seed.mX = int32_t(float(Random::Next()) / float(Random::kMax) * wx + mOuterMin.mX);
    seed.mY = int32_t(mOuterMin.mY + float(Random::Next()) / float(Random::kMax) * wy);
    float dx = float(seed.mX) - centreX;
    float dy = float(seed.mY) - centreY;
    seed.mRegion = dx * dx + dy * dy > middle * middle ? 1 : 0;
    mRegionSeeds.push_back(seed);
  }
}

bool WorldMap::IsInsideBounds(int32_t x, int32_t y, int32_t z, int32_t margin) const
{
  // Tests the inner bounds, both ends included: with a maximum of 500, x = 500 passes at margin 0
  // and fails at margin 1.
  return float(x - margin) >= mBoundsMin.mX && float(x + margin) <= mBoundsMax.mX &&
         float(y - margin) >= mBoundsMin.mY && float(y + margin) <= mBoundsMax.mY &&
         float(z - margin) >= mBoundsMin.mZ && float(z + margin) <= mBoundsMax.mZ;
}

int32_t WorldMap::GetColumnHeight(int32_t x, int32_t y) const
{
  if (mColumnHeights.empty())
    return 0;
  int32_t minX = int32_t(mOuterMin.mX);
  int32_t minY = int32_t(mOuterMin.mY);
  // Positions outside the map read the nearest edge column.
  x = std::clamp(x, minX, int32_t(mOuterMax.mX) - 1);
  y = std::clamp(y, minY, int32_t(mOuterMax.mY) - 1);
  // On a map of size 1000, x = -480 lies 52 units from the edge at -532 and falls in column 1. x =
  // 531 would give 33, one past the last, and reads column 32 instead.
  int32_t column = std::min((x - minX) / 32, mColumnGridWidth - 1);
  int32_t row = std::min((y - minY) / 32, mColumnGridHeight - 1);
  return mColumnHeights[size_t(row) * size_t(mColumnGridWidth) + size_t(column)];
}

void WorldMap::SetColumnHeight(int32_t x, int32_t y, int32_t height)
{
  int32_t minX = int32_t(mOuterMin.mX);
  int32_t minY = int32_t(mOuterMin.mY);
  // Unlike reading, writing does not clamp, so a position outside cannot overwrite the height of
  // an edge column.
  if (x < minX || x >= int32_t(mOuterMax.mX) || y < minY || y >= int32_t(mOuterMax.mY))
    return;
  int32_t column = (x - minX) / 32;
  int32_t row = (y - minY) / 32;
  // Also skips the partial strip at the far edge that has no column of its own.
  if (column < mColumnGridWidth && row < mColumnGridHeight)
    mColumnHeights[size_t(row) * size_t(mColumnGridWidth) + size_t(column)] = height;
}

WorldMap::Corners WorldMap::GetCorners(float cx, float cy) const
{
  const int32_t w = mImageWidth;
  const int32_t h = mImageHeight;
  // Halving the bound turns it into cells, the unit of cx. On a map of size 1000 with 1000 pixels,
  // cell 0 is at (0 + 250) * 2 = pixel 500.
  float px = (cx - mBoundsMin.mX / 2.0f) * mPixelsPerCell[0];
  float py = (cy - mBoundsMin.mY / 2.0f) * mPixelsPerCell[1];
  // Far outside any sane map; keeps the conversion to int defined.
  px = std::clamp(px, -1.0e9f, 1.0e9f);
  py = std::clamp(py, -1.0e9f, 1.0e9f);
  int32_t tx = int32_t(px);
  int32_t ty = int32_t(py);
  Corners c;
  // The clamp matters left of the image: -0.4 truncates to pixel 0 and would otherwise leave a
  // negative weight.
  c.mFx = std::clamp(px - float(tx), 0.0f, 1.0f);
  c.mFy = std::clamp(py - float(ty), 0.0f, 1.0f);
  tx = std::min(tx, w - 1);
  ty = std::min(ty, h - 1);
  int32_t x0 = std::max(tx, 0);
  // Beyond either edge both corners become the same edge pixel, so the blend returns the edge
  // value whatever the fraction.
  int32_t x1 = std::min(tx >= 0 ? tx + 1 : 0, w - 1);
  int32_t y0 = std::max(ty, 0);
  int32_t y1 = std::min(ty >= 0 ? ty + 1 : 0, h - 1);
  // Blend relies on this order: bit 0 of the index selects x1 and bit 1 selects y1.
  c.mIndex[0] = size_t(y0) * size_t(w) + size_t(x0);
  c.mIndex[1] = size_t(y0) * size_t(w) + size_t(x1);
  c.mIndex[2] = size_t(y1) * size_t(w) + size_t(x0);
  c.mIndex[3] = size_t(y1) * size_t(w) + size_t(x1);
  return c;
}

float WorldMap::Blend(const Corners& c, const float v[4])
{
  // Blends along x on both rows, then between the rows: with mFx 0.25 and mFy 0, corners 10 and 20
  // give 12.5.
  return (c.mFx * v[1] + (1.0f - c.mFx) * v[0]) * (1.0f - c.mFy) + ((1.0f - c.mFx) * v[2] + c.mFx * v[3]) * c.mFy;
}

float WorldMap::SampleMap(float cx, float cy, const std::vector<float>& map) const
{
  // Without a loaded map there are no pixels to index, so the height reads as 0.
  if (map.empty() || mImageWidth <= 0 || mImageHeight <= 0)
    return 0.0f;
  Corners c = GetCorners(cx, cy);
  float v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = map[c.mIndex[i]];
  return Blend(c, v);
}

ColumnSample WorldMap::SampleColumn(float cx, float cy) const
{
  ColumnSample sample;
  if (mHeightMap.empty() || mImageWidth <= 0 || mImageHeight <= 0)
    return sample;
  Corners c = GetCorners(cx, cy);
  float height[4];
  float sediment[4];
  float water[4];
  float surface[4];
  float wetSum = 0.0f;
  int wetCount = 0;
  for (int i = 0; i < 4; ++i)
  {
    height[i] = mHeightMap[c.mIndex[i]];
    float s = mSedimentMap[c.mIndex[i]];
    // Thin sediment counts as strongly negative, so soil gives way to bare rock soon after the
    // last covered pixel: halfway between 5 and -15 the blend is already -5.
    sediment[i] = s > 2.0f ? s : -15.0f;
    water[i] = mWaterMap[c.mIndex[i]];
    surface[i] = water[i] + height[i];
    if (water[i] > 0.3f)
    {
      wetSum += surface[i];
      ++wetCount;
    }
  }
  sample.mHeight = Blend(c, height);
  sample.mSediment = Blend(c, sediment);
  if (wetCount == 0)
    return sample;
  // Dry corners get a level 2 below the mean of the wet ones instead of their own ground height,
  // which would pull the water up the bank. Wet surfaces of 20 and 22 give 19.
  float dryLevel = wetSum / float(wetCount) - 2.0f;
  for (int i = 0; i < 4; ++i)
    if (!(water[i] > 0.3f))
      surface[i] = dryLevel;
  // Measured from the whole level below the ground height: a surface at 21.4 over ground at 19.7
  // gives a depth of 2.4. A surface below that level counts as no water.
  float depth = Blend(c, surface) - std::floor(sample.mHeight);
  sample.mWater = depth > 0.0f ? depth : 0.0f;
  return sample;
}

const SubRegionData* WorldMap::FindSubRegion(const SubRegionSeed& seed) const
{
  // A seed with the default -1 in either field gives null. The pointer leads into mRegions, so
  // adding a region can invalidate it.
  if (seed.mRegion < 0 || size_t(seed.mRegion) >= mRegions.size())
    return nullptr;
  const RegionData& region = mRegions[size_t(seed.mRegion)];
  if (seed.mSubRegion < 0 || size_t(seed.mSubRegion) >= region.mSubRegions.size())
    return nullptr;
  return &region.mSubRegions[size_t(seed.mSubRegion)];
}

SubRegionData* WorldMap::GetSubRegion(int32_t x, int32_t y, int32_t z)
{
  // The arguments are in half cells, while the tree's seeds are in whole cells.
  Ipt3 cell(x / 2, y / 2, z / 2);
  std::vector<SubRegionSeed> seeds;
  // May seed leaves that were not visited yet, which draws from the game's random generator, so
  // this lookup is not free of side effects.
  mRegionTree.CollectSubRegionSeeds(seeds, cell, 50, *this);
  const SubRegionSeed* nearest = nullptr;
  int64_t best = 0;
  for (const SubRegionSeed& seed : seeds)
  {
    int64_t dx = int64_t(seed.mX) - cell.mX;
    int64_t dy = int64_t(seed.mY) - cell.mY;
    int64_t dz = int64_t(seed.mZ) - cell.mZ;
    int64_t d = dx * dx + dy * dy + dz * dz;
    if (!nearest || d < best)
    {
      best = d;
      nearest = &seed;
    }
  }
  if (!nearest)
    return nullptr;
  SubRegionData* sub = const_cast<SubRegionData*>(FindSubRegion(*nearest));
  // The caller receives its own reference and has to release it.
  if (sub)
    sub->AddRef();
  return sub;
}

void WorldMap::AddRegion(RegionData* region)
{
  if (!region)
    return;
  // The position in mRegions is the number that seeds refer to, so the order of the calls decides
  // which region is 0 and which is 1.
  mRegions.push_back(*region);
  // Done after the copy: the caller's object loses its sub-regions even if others still hold it,
  // and the reference passed in is given up here.
  region->mSubRegions.clear();
  region->Release();
}
