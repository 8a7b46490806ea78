/*
 * Saves and restores the world map as one run of values without tags, so the order of the calls is
 * the format: Write and Read must list the same fields in the same order, and so must WriteRegions
 * and ReadRegions, which handle the tail. Read checks the sizes, lets SetMapSize lay out the map,
 * and then fills in the image maps, the noise and the seeds. IsSectionStart tests the leading
 * fields through Peek and leaves the packet's position alone. A change to those fields has to be
 * made in Write, Read and IsSectionStart together.
 */
#include "Server/WorldMap/WorldMap.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"

#include <cstring>

namespace
{
constexpr int32_t kVersionWithTimeOfDay = 68;
// Five integers and a float of 4 bytes each, as WriteRegions stores a sub-region seed; a new seed
// field has to raise this.
constexpr uint32_t kSeedBytes = 24;

void WriteFloats(PacketData& packet, const std::vector<float>& values)
{
  packet.AddUInt(uint32_t(values.size()));
  for (float value : values)
    packet.AddFloat(value);
}

// Reads a float list that must hold exactly `expected` values.
bool ReadFloats(PacketData& packet, std::vector<float>& values, size_t expected, const char* what)
{
  uint32_t count = packet.GetCount(4);
  if (packet.IsBad() || count != expected)
  {
    LOG_ERROR(std::string("World map section: ") + what + " holds " + std::to_string(count) + " values, expected " +
              std::to_string(expected));
    return false;
  }
  // The count equals the expected size by now, so a damaged count cannot decide how much is
  // allocated.
  values.resize(count);
  for (float& value : values)
    value = packet.GetFloat();
  return !packet.IsBad();
}

// Reads little-endian 32-bit values from a buffer without moving or marking it.
class Peek
{
public:
  Peek(const PacketData& packet) : mData(packet.mData.data()), mAt(packet.mPosition), mSize(packet.Size()) {}
  // Testing mAt first keeps mSize - mAt from wrapping round when the position lies past the end.
  // Next makes no test itself, so a Has covering its bytes must come before it.
  bool Has(uint64_t bytes) const { return mAt <= mSize && mSize - mAt >= bytes; }
  void Skip(uint64_t bytes) { mAt += bytes; }
  uint32_t Next()
  {
    uint32_t value = 0;
    std::memcpy(&value, mData + mAt, sizeof(value));
    mAt += sizeof(value);
    return value;
  }

private:
  const uint8_t* mData;
  uint64_t mAt;
  uint64_t mSize;
};

// The level-5 leaves that carry seeds, depth-first with children in octant order.
void CollectSeededLeaves(RegionTreeBranch& branch, std::vector<const RegionTreeBranch*>& out)
{
  if (branch.mLevel == RegionTreeBranch::kSeedLevel)
  {
    if (branch.mSeeds)
      out.push_back(&branch);
    return;
  }
  for (RegionTreeBranch* child : branch.mChildren)
    if (child)
      CollectSeededLeaves(*child, out);
}
} // namespace

bool WorldMap::IsSectionStart(const PacketData& packet, int32_t version)
{
  Peek peek(packet);
  if (version >= kVersionWithTimeOfDay)
  {
    if (!peek.Has(4))
      return false;
    uint32_t bits = peek.Next();
    float timeOfDay = 0.0f;
    std::memcpy(&timeOfDay, &bits, sizeof(timeOfDay));
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(timeOfDay >= 0.0f && timeOfDay <= 1.0f))
      return false;
  }
  if (!peek.Has(4))
    return false;
  uint64_t columns = peek.Next();
  // The 12 bytes are the three map sizes behind the columns. As columns is 64 bits wide, a count
  // at the 32-bit limit cannot overflow the product: 4294967295 columns ask for 17179869192 bytes.
  if (!peek.Has(columns * 4 + 12))
    return false;
  peek.Skip(columns * 4);
  int32_t size[3];
  for (int32_t& axis : size)
  {
    axis = static_cast<int32_t>(peek.Next());
    if (axis <= 0 || axis > kMaxMapSize)
      return false;
  }
  return columns == uint64_t(ColumnGridEdge(size[0])) * uint64_t(ColumnGridEdge(size[1]));
}

void WorldMap::Write(PacketData& packet)
{
  packet.AddFloat(mTimeOfDay);
  packet.AddUInt(uint32_t(mColumnHeights.size()));
  for (int32_t height : mColumnHeights)
    packet.AddInt(height);
  for (int32_t size : mMapSize)
    packet.AddInt(size);
  packet.AddFpt3(mBoundsMax);
  packet.AddFpt3(mBoundsMin);
  packet.AddInt(mImageWidth);
  packet.AddInt(mImageHeight);
  packet.AddInt(mSubRegionDensity);
  WriteFloats(packet, mHeightMap);
  WriteFloats(packet, mSedimentMap);
  WriteFloats(packet, mWaterMap);
  WriteFloats(packet, mRegionNoise);
  WriteRegions(packet);
}

int WorldMap::Read(PacketData& packet, int32_t version)
{
  mTimeOfDay = version >= kVersionWithTimeOfDay ? packet.GetFloat() : 0.0f;
  uint32_t columns = packet.GetCount(4);
  std::vector<int32_t> heights(packet.IsBad() ? 0 : columns);
  for (int32_t& height : heights)
    height = packet.GetInt();
  int32_t x = packet.GetInt();
  int32_t y = packet.GetInt();
  int32_t z = packet.GetInt();
  Fpt3 boundsMax = packet.GetFpt3();
  Fpt3 boundsMin = packet.GetFpt3();
  mImageWidth = packet.GetInt();
  mImageHeight = packet.GetInt();
  mSubRegionDensity = packet.GetInt();
  // The column list must fit the sizes before the map takes them: a damaged size would
  // otherwise make a grid of gigabytes first.
  if (packet.IsBad() || !IsValidMapSize(x, y, z) ||
      heights.size() != size_t(ColumnGridEdge(x)) * size_t(ColumnGridEdge(y)) || !SetMapSize(x, y, z))
  {
    LOG_ERROR("World map section is damaged");
    return -1;
  }
  mBoundsMax = boundsMax;
  mBoundsMin = boundsMin;
  // The outer bounds are not saved; they are rebuilt from the saved bounds, which replace those
  // SetMapSize set. Bounds of 0 to 1024 on an axis give outer bounds of -32 to 1056.
  mOuterMax = mBoundsMax + Fpt3(32.0f, 32.0f, 32.0f);
  mOuterMin = mBoundsMin - Fpt3(32.0f, 32.0f, 32.0f);
  // The negation also refuses NaN bounds. The cap of 65536 pixels a side keeps the pixel count
  // below at no more than 4294967296, which a 64-bit size_t holds.
  if (!(mBoundsMax.mX > mBoundsMin.mX && mBoundsMax.mY > mBoundsMin.mY && mBoundsMax.mZ > mBoundsMin.mZ) ||
      heights.size() != mColumnHeights.size() || mImageWidth <= 0 || mImageHeight <= 0 || mImageWidth > 65536 ||
      mImageHeight > 65536)
  {
    LOG_ERROR("World map section: bounds, column grid or image size do not fit the map size");
    return -1;
  }
  mColumnHeights = std::move(heights);
  SetPixelsPerCell();
  size_t pixels = size_t(mImageWidth) * size_t(mImageHeight);
  // Evaluated from left to right and stopped at the first failure, so the lists are read in the
  // order Write stores them.
  if (!ReadFloats(packet, mHeightMap, pixels, "height map") || !ReadFloats(packet, mSedimentMap, pixels, "sediment map") ||
      !ReadFloats(packet, mWaterMap, pixels, "water map") ||
      !ReadFloats(packet, mRegionNoise, kRegionNoiseSize, "region noise"))
    return -1;
  return ReadRegions(packet);
}

void WorldMap::WriteRegions(PacketData& packet)
{
  packet.AddUInt(uint32_t(mRegionSeeds.size()));
  for (const RegionSeed& seed : mRegionSeeds)
  {
    // The region goes first, unlike the order of the struct's fields; ReadRegions expects it so.
    packet.AddInt(seed.mRegion);
    packet.AddInt(seed.mX);
    packet.AddInt(seed.mY);
  }
  std::vector<const RegionTreeBranch*> leaves;
  CollectSeededLeaves(mRegionTree, leaves);
  packet.AddUInt(uint32_t(leaves.size()));
  for (const RegionTreeBranch* leaf : leaves)
  {
    packet.AddInt(leaf->mCentre.mX);
    packet.AddInt(leaf->mCentre.mY);
    packet.AddInt(leaf->mCentre.mZ);
    packet.AddUInt(uint32_t(leaf->mSeeds->size()));
    for (const SubRegionSeed& seed : *leaf->mSeeds)
    {
      packet.AddInt(seed.mX);
      packet.AddInt(seed.mY);
      packet.AddInt(seed.mZ);
      packet.AddInt(seed.mRegion);
      packet.AddInt(seed.mSubRegion);
      packet.AddFloat(seed.mOffset);
    }
  }
}

int WorldMap::ReadRegions(PacketData& packet)
{
  uint32_t count = packet.GetCount(12);
  mRegionSeeds.resize(packet.IsBad() ? 0 : count);
  for (RegionSeed& seed : mRegionSeeds)
  {
    seed.mRegion = packet.GetInt();
    seed.mX = packet.GetInt();
    seed.mY = packet.GetInt();
  }
  // The smallest leaf entry takes 16 bytes: three centre coordinates and a seed count of 0.
  uint32_t leafCount = packet.GetCount(16);
  for (uint32_t i = 0; i < leafCount && !packet.IsBad(); ++i)
  {
    int32_t cx = packet.GetInt();
    int32_t cy = packet.GetInt();
    int32_t cz = packet.GetInt();
    uint32_t seedCount = packet.GetCount(kSeedBytes);
    if (packet.IsBad())
      break;
    Ipt3 centre(cx, cy, cz);
    RegionTreeBranch* leaf = mRegionTree.GetOrCreateBranchAtLevel(centre, RegionTreeBranch::kSeedLevel);
    // The saved centre must match that of the leaf the tree returns; otherwise the seeds would be
    // hung in a leaf for a different place.
    if (!leaf || leaf->mCentre.mX != cx || leaf->mCentre.mY != cy || leaf->mCentre.mZ != cz)
    {
      LOG_ERROR("World map section: region-tree leaf at " + std::to_string(cx) + ", " + std::to_string(cy) + ", " +
                std::to_string(cz) + " is not a leaf centre of this map");
      return -1;
    }
    leaf->mSeeds = std::make_unique<std::vector<SubRegionSeed>>(seedCount);
    for (SubRegionSeed& seed : *leaf->mSeeds)
    {
      seed.mX = packet.GetInt();
      seed.mY = packet.GetInt();
      seed.mZ = packet.GetInt();
      seed.mRegion = packet.GetInt();
      seed.mSubRegion = packet.GetInt();
      seed.mOffset = packet.GetFloat();
    }
  }
  // Values read in the loops above are not tested one by one; a packet that ran out is caught
  // here.
  if (packet.IsBad())
  {
    LOG_ERROR("World map section ends early");
    return -1;
  }
  return 0;
}
