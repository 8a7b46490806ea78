#pragma once
// The world that terrain generation turns into voxels: map sizes and bounds, the eroded height,
// sediment and water maps and the region noise read from "data/private/noise sources/", the grid
// of column tops that answers for terrain not built yet, the time of day, and the regions that
// scripts add with the region and sub-region seeds that decide which of them owns a place.
// Written as section 3 of the world save. One global (gWorldMap); engine thread only.

#include "Server/WorldMap/RegionData.h"
#include "Server/WorldMap/RegionTreeBranch.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/Foundation/NoiseVolume.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class PacketData;
class SettingsFile;

namespace AngelScript
{
class asIScriptEngine;
}

struct RegionSeed
{
  int32_t mX = 0; // world units
  int32_t mY = 0;
  int32_t mRegion = 0;
};

// The three map values of one column of cells.
struct ColumnSample
{
  float mHeight = 0.0f;
  float mSediment = 0.0f;
  float mWater = 0.0f;
};

class WorldMap
{
public:
  // Below the program folder.
  static constexpr const char* kSourceFolder = "data/private/noise sources/";
  static constexpr const char* kSettingsName = "Map Settings.cfg";
  static constexpr int kRegionNoiseSize = 65536;
  // The largest map size on any axis: larger maps would overflow the region tree's and the voxel
  // tree's integer cubes.
  static constexpr int32_t kMaxMapSize = 1 << 20;

  WorldMap();
  WorldMap(const WorldMap&) = delete;
  WorldMap& operator=(const WorldMap&) = delete;

  // Reads the map settings and the four source images from programFolder (ending in a slash) +
  // kSourceFolder and builds the noise lattice. 0, or -1 after logging why.
  int Initialize(const std::string& programFolder);
  // Sets sizes, bounds, grid and region-tree level from the three map sizes; false with a log
  // line when a size is zero, negative or too large to address.
  bool SetMapSize(int32_t x, int32_t y, int32_t z);
  // True for sizes SetMapSize takes; otherwise false with its log line.
  static bool IsValidMapSize(int32_t x, int32_t y, int32_t z);
  // The columns of the height grid along a map side of a valid size: the side and 32 units
  // beyond each end, one column per 32 units.
  static int32_t ColumnGridEdge(int32_t size);

  // Resolves the names of every sub-region: soil, riverbed, topsoil and rock through
  // materialID, flora through objectTypeID (its weights become cumulative fractions).
  void ResolveNames(const std::function<int32_t(const std::string&)>& materialID,
    const std::function<int32_t(const std::string&)>& objectTypeID);
  // Whether the regions can build terrain: at least two regions, each with sub-regions, each
  // with resolved soil and at least one resolved rock. 0, or -1 with a log line naming the fault.
  int CheckRegions() const;
  // New world only: 100 region seeds, region 0 near the middle of the map, 1 elsewhere.
  void PlaceRegionSeeds();

  // What a user is sent of the map at game start: the column grid (x fastest) with its size,
  // the map bounds and the outer bounds the grid covers. Valid while the map lives.
  struct ColumnGrid
  {
    int32_t mWidth;
    int32_t mHeight;
    Fpt3 mBoundsMax;
    Fpt3 mBoundsMin;
    Fpt3 mOuterMax;
    Fpt3 mOuterMin;
    const std::vector<int32_t>& mHeights;
  };
  ColumnGrid GetColumnGrid() const
  {
    return {mColumnGridWidth, mColumnGridHeight, mBoundsMax, mBoundsMin, mOuterMax, mOuterMin, mColumnHeights};
  }

  bool IsInsideBounds(int32_t x, int32_t y, int32_t z, int32_t margin) const;
  int32_t GetColumnHeight(int32_t x, int32_t y) const;
  // Stores a column top (world units) for the column holding world position (x, y); positions
  // outside the outer bounds are ignored.
  void SetColumnHeight(int32_t x, int32_t y, int32_t height);

  // A cell moved by up to -10 .. 9 in x and y by the region noise: region look-ups and cave tests
  // use it so that borders do not run along the grid. Unmoved without region noise.
  // Inline: the cave pass asks for every cell it tests.
  Ipt3 JitterCell(int32_t x, int32_t y, int32_t z) const
  {
    const std::vector<float>& r = mRegionNoise;
    if (r.size() != size_t(kRegionNoiseSize))
      return Ipt3(x, y, z);
    float rx = r[256 * size_t(y & 255) + size_t((uint32_t(x) + uint32_t(z)) & 255)];
    float ry = r[256 * size_t(x & 255) + size_t((uint32_t(y) + uint32_t(z)) & 255)];
    return Ipt3(x + int32_t((rx - 0.5f) * 20.0f), y + int32_t((ry - 0.5f) * 20.0f), z);
  }
  // Bilinear sample of a float map at cell (cx, cy).
  float SampleMap(float cx, float cy, const std::vector<float>& map) const;
  ColumnSample SampleColumn(float cx, float cy) const;
  // The sub-region of the seed nearest to the cell, or null without seeds; no reference added.
  const SubRegionData* FindSubRegion(const SubRegionSeed& seed) const;
  // Script: the sub-region nearest to world position (x, y, z) with a reference added, or null.
  SubRegionData* GetSubRegion(int32_t x, int32_t y, int32_t z);

  // Section 3 of the world save; version 67 lacks the time of day. Read returns 0, or -1 with a
  // log line for a damaged or inconsistent section (the map is then unusable).
  void Write(PacketData& packet);
  int Read(PacketData& packet, int32_t version);
  // Whether a world-map section starts at the buffer's position: a time of day between 0 and 1
  // (from version 68), a column grid whose size fits the map sizes after it, and those sizes in
  // range. Reads nothing and logs nothing.
  static bool IsSectionStart(const PacketData& packet, int32_t version);
  void WriteRegions(PacketData& packet);
  int ReadRegions(PacketData& packet);

  // Registers ObjectPicker, RegionDepth, SubRegionData, RegionData and WorldMap with gWorldMap
  // bound to this map. 0, or the first negative registration result.
  int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);
  void AddRegion(RegionData* region);

  float mTimeOfDay = 0.0f;
  Fpt3 mBoundsMax;
  Fpt3 mBoundsMin;
  int32_t mMapSize[3] = {};
  int32_t mMaxMapSize = 0;
  Fpt3 mOuterMax;
  Fpt3 mOuterMin;
  std::deque<RegionData> mRegions; // a deque, so handles scripts hold stay valid
  std::vector<RegionSeed> mRegionSeeds;
  RegionTreeBranch mRegionTree;
  std::vector<int32_t> mColumnHeights;
  int32_t mColumnGridWidth = 0;
  int32_t mColumnGridHeight = 0;
  float mPixelsPerCell[2] = {};
  int32_t mImageWidth = 0;
  int32_t mImageHeight = 0;
  std::vector<float> mHeightMap;
  std::vector<float> mSedimentMap;
  std::vector<float> mWaterMap;
  std::vector<float> mRegionNoise;
  NoiseVolume mNoise;
  int32_t mSubRegionDensity = 0;

private:
  // The file of a source below the program folder, its folder and name matched without regard
  // to letter case (the erosion tool writes "sedimentmap.dds" where the server asks for
  // "SedimentMap.dds"); the name as given when nothing matches, so the load reports it.
  static std::string SourcePath(const std::string& programFolder, const std::string& name);
  int LoadFloatMap(const std::string& programFolder, const std::string& name, std::vector<float>& map);
  int CheckMapRange(float scale);
  int LoadRegionNoise(const std::string& programFolder);
  void SetPixelsPerCell();
  // The four pixel corners and weights of a cell, as the samplers share them.
  struct Corners
  {
    size_t mIndex[4]; // (x0, y0), (x1, y0), (x0, y1), (x1, y1)
    float mFx;
    float mFy;
  };
  Corners GetCorners(float cx, float cy) const;
  static float Blend(const Corners& c, const float v[4]);
};

extern WorldMap* gWorldMap;
