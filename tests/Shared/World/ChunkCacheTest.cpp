/*
 * Runs the chunk cache against real files in a temporary folder and compares what it writes with
 * bytes assembled here by hand. MakeChunk supplies repeatable chunks, Record and Compressed turn
 * them into the stored form, and EntryBytes and ParseFile write and read the file layout
 * independently of the cache. Many tests put the cache in an inner scope: the file is examined
 * after that scope ends, when the cache has been saved. A second cache on the same path then shows
 * what survives a reload.
 */
#include "Shared/World/ChunkCache.h"

#include "Shared/Foundation/Compressor.h"
#include "Shared/World/VoxelChunk.h"

#include "Support/LogCapture.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// The same seed gives the same chunk, and the seed moves the origin so that chunks differ. For i =
// 5 the loop sets voxel (5, 3, 15) to 6. Positions and values repeat after 16 steps, so seeds from
// 16 up differ from one another by origin alone.
VoxelChunk MakeChunk(uint32_t seed)
{
  VoxelChunk chunk;
  chunk.mOrigin = Ipt3(16 * int32_t(seed), -16, 32);
  chunk.SetVoxel(0, 0, 0, 5);
  for (int i = 0; i < int(seed); ++i)
    chunk.SetVoxel(i % 16, (i * 7) % 16, (i * 3) % 16, 5 + uint32_t(i % 4));
  return chunk;
}

// Gives the serialized form of a chunk, which the tests also use to compare two chunks for
// equality.
std::string Record(const VoxelChunk& chunk)
{
  PacketData packet;
  chunk.Write(packet);
  return std::string(packet.mData.begin(), packet.mData.end());
}

std::string Compressed(const std::string& bytes)
{
  std::vector<uint8_t> out;
  // Level 5 has to match the level the cache uses, because the tests compare the compressed bytes
  // exactly.
  ZlibDeflate(bytes.data(), bytes.size(), out, 5);
  return std::string(out.begin(), out.end());
}

// Copies the value in the machine's own byte order, so the result is little-endian on a
// little-endian machine.
template <class T>
std::string Le(T value)
{
  std::string bytes(sizeof(T), '\0');
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

// An entry is an 8-byte key, an 8-byte time, a 4-byte data length and then the data: 20 bytes
// before the data begins.
std::string EntryBytes(int64_t key, int64_t time, const std::string& data)
{
  return Le(key) + Le(time) + Le(int32_t(data.size())) + data;
}

// The part of a file entry that follows its key; mData is still compressed.
struct FileEntry
{
  int64_t mTime;
  std::string mData;
};

// The entries of a cache file by key (the file's order is the map's, which tests do not rely on).
std::map<int64_t, FileEntry> ParseFile(const std::string& bytes, int32_t& version)
{
  std::map<int64_t, FileEntry> entries;
  size_t at = 0;
  // Copies the next n bytes out and moves the shared position on, so the calls have to follow the
  // order of the fields in the file.
  auto take = [&](void* out, size_t n) {
    std::memcpy(out, bytes.data() + at, n);
    at += n;
  };
  int32_t count = 0;
  take(&version, 4);
  take(&count, 4);
  for (int32_t i = 0; i < count; ++i)
  {
    int64_t key = 0;
    FileEntry e{};
    int32_t length = 0;
    take(&key, 8);
    take(&e.mTime, 8);
    take(&length, 4);
    e.mData = bytes.substr(at, size_t(length));
    at += size_t(length);
    entries[key] = e;
  }
  // The last entry must end exactly at the end of the file, which catches leftover bytes or a
  // wrong length.
  EXPECT_EQ(at, bytes.size());
  return entries;
}

// The caches are locals of the test bodies, so they are destroyed before mLog and its folder, even
// where a test has no inner scope.
class ChunkCacheTest : public testing::Test
{
protected:
  std::string Path() const { return mLog.Folder().File("data/cache/ChunkCache.dat"); }
  std::string FileBytes() const { return mLog.Folder().Read("data/cache/ChunkCache.dat"); }
  void WriteFile(const std::string& bytes) const { mLog.Folder().Write("data/cache/ChunkCache.dat", bytes); }

  LogCapture mLog;
};
} // namespace

TEST_F(ChunkCacheTest, FirstRunStartsEmptyAndSavesAnEightByteFile)
{
  {
    ChunkCache cache(Path());
    EXPECT_EQ(cache.Count(), 0u);
  }
  EXPECT_TRUE(mLog.Contains("ChunkCache::LoadCache"));
  EXPECT_TRUE(mLog.Contains("Could not load chunk cache data."));
  // Version 1 and a count of 0, four bytes each, make up the eight bytes.
  EXPECT_EQ(FileBytes(), Le(int32_t(1)) + Le(int32_t(0)));
}

TEST_F(ChunkCacheTest, ReceivedChunkIsSavedCompressedAndReadBack)
{
  VoxelChunk chunk = MakeChunk(9);
  uint64_t digest = chunk.GetHash();
  {
    ChunkCache cache(Path());
    ASSERT_EQ(cache.StoreChunk(digest, chunk, 1000), 0);
    const ChunkCacheEntry* entry = cache.Find(digest);
    ASSERT_NE(entry, nullptr);
    // A chunk just received is held uncompressed; compression shows up in the file, and an entry
    // loaded from there is still compressed until it is needed.
    EXPECT_FALSE(entry->mCompressed);
    EXPECT_EQ(std::string(entry->mData.mData.begin(), entry->mData.mData.end()), Record(chunk));
  }
  std::string expected = Le(int32_t(1)) + Le(int32_t(1)) + EntryBytes(int64_t(digest), 1000, Compressed(Record(chunk)));
  EXPECT_EQ(FileBytes(), expected);

  ChunkCache cache(Path());
  ASSERT_EQ(cache.Count(), 1u);
  EXPECT_TRUE(cache.Find(digest)->mCompressed);
  VoxelChunk fetched;
  ASSERT_TRUE(cache.FetchChunk(digest, fetched, 2000));
  EXPECT_EQ(Record(fetched), Record(chunk));
  // A hit moves the time stamp from 1000 to 2000, which the next save then writes.
  EXPECT_EQ(cache.Find(digest)->mTimeStamp, 2000);
  EXPECT_FALSE(cache.FetchChunk(digest + 1, fetched, 2000));
}

// The three chunks cover the three ways into the second file: a is loaded and left alone, b is
// loaded and fetched, c is new. Only a must keep both its old time and its exact bytes.
TEST_F(ChunkCacheTest, EntriesNotHitAreWrittenBackAsTheyWere)
{
  VoxelChunk a = MakeChunk(3);
  VoxelChunk b = MakeChunk(40);
  VoxelChunk c = MakeChunk(200);
  {
    ChunkCache cache(Path());
    cache.StoreChunk(a.GetHash(), a, 10);
    cache.StoreChunk(b.GetHash(), b, 20);
  }
  std::string firstFile = FileBytes();
  {
    ChunkCache cache(Path());
    VoxelChunk out;
    ASSERT_TRUE(cache.FetchChunk(b.GetHash(), out, 50));
    cache.StoreChunk(c.GetHash(), c, 60);
  }
  int32_t version = 0;
  auto before = ParseFile(firstFile, version);
  auto after = ParseFile(FileBytes(), version);
  EXPECT_EQ(version, 1);
  // Has to stop the test on failure, because operator[] below would quietly create empty entries
  // for missing keys.
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[int64_t(a.GetHash())].mTime, 10);
  EXPECT_EQ(after[int64_t(a.GetHash())].mData, before[int64_t(a.GetHash())].mData);
  EXPECT_EQ(after[int64_t(b.GetHash())].mTime, 50);
  EXPECT_EQ(after[int64_t(c.GetHash())].mTime, 60);
  EXPECT_EQ(after[int64_t(c.GetHash())].mData, Compressed(Record(c)));
}

TEST_F(ChunkCacheTest, ChunkWhoseDigestDoesNotMatchIsNotStored)
{
  ChunkCache cache(Path());
  VoxelChunk chunk = MakeChunk(5);
  // Flipping the lowest bit gives a digest that is certain to differ from the chunk's own.
  EXPECT_EQ(cache.StoreChunk(chunk.GetHash() ^ 1, chunk, 10), -1);
  EXPECT_EQ(cache.Count(), 0u);
  EXPECT_TRUE(mLog.Contains("Not cached."));
}

TEST_F(ChunkCacheTest, DigestAlreadyCachedKeepsItsEntry)
{
  ChunkCache cache(Path());
  VoxelChunk chunk = MakeChunk(5);
  ASSERT_EQ(cache.StoreChunk(chunk.GetHash(), chunk, 10), 0);
  const ChunkCacheEntry* entry = cache.Find(chunk.GetHash());
  // Storing a known digest again reports success but changes nothing: the entry stays at the same
  // address and keeps time 10, not 99.
  ASSERT_EQ(cache.StoreChunk(chunk.GetHash(), chunk, 99), 0);
  EXPECT_EQ(cache.Count(), 1u);
  EXPECT_EQ(cache.Find(chunk.GetHash()), entry);
  EXPECT_EQ(entry->mTimeStamp, 10);
}

TEST_F(ChunkCacheTest, FileOfAnotherVersionIsIgnoredAndReplaced)
{
  // Otherwise well formed, so the version number is the sole reason to ignore it.
  WriteFile(Le(int32_t(2)) + Le(int32_t(0)));
  VoxelChunk chunk = MakeChunk(7);
  {
    ChunkCache cache(Path());
    EXPECT_EQ(cache.Count(), 0u);
    cache.StoreChunk(chunk.GetHash(), chunk, 5);
  }
  EXPECT_TRUE(mLog.Contains("Chunk cache has wrong version. Ignoring."));
  int32_t version = 0;
  auto entries = ParseFile(FileBytes(), version);
  EXPECT_EQ(version, 1);
  EXPECT_EQ(entries.size(), 1u);
}

TEST_F(ChunkCacheTest, HugeCountIsRefused)
{
  // The 31 bytes in the message are 8 for the header, 20 for the entry's fixed part and 3 for
  // "abc". The count is refused as a whole, so the complete entry is not kept either.
  WriteFile(Le(int32_t(1)) + Le(int32_t(0x7fffffff)) + EntryBytes(1, 2, "abc"));
  ChunkCache cache(Path());
  EXPECT_EQ(cache.Count(), 0u);
  EXPECT_TRUE(mLog.Contains("Chunk cache claims 2147483647 entries in 31 bytes. Ignoring."));
}

TEST_F(ChunkCacheTest, TruncatedEntryKeepsTheEntriesBeforeIt)
{
  VoxelChunk a = MakeChunk(4);
  std::string good = EntryBytes(int64_t(a.GetHash()), 7, Compressed(Record(a)));
  std::string cut = EntryBytes(42, 7, Compressed(Record(MakeChunk(8))));
  // The length field still states the full size, so the second entry now reaches 3 bytes past the
  // end of the file.
  cut.resize(cut.size() - 3);
  WriteFile(Le(int32_t(1)) + Le(int32_t(2)) + good + cut);
  ChunkCache cache(Path());
  EXPECT_EQ(cache.Count(), 1u);
  EXPECT_TRUE(mLog.Contains("Chunk cache ends within entry 2 of 2. Keeping the 1 entries before it."));
  VoxelChunk out;
  EXPECT_TRUE(cache.FetchChunk(a.GetHash(), out, 8));
}

TEST_F(ChunkCacheTest, DamagedOrForgedEntriesAreDroppedWhenHit)
{
  VoxelChunk a = MakeChunk(4);
  VoxelChunk b = MakeChunk(12);
  std::string garbage(40, 'x');
  // A well-formed record filed under a digest that is not its own.
  std::string forged = EntryBytes(int64_t(a.GetHash()), 1, Compressed(Record(b)));
  // A stream that inflates far beyond any chunk record.
  std::string bomb = EntryBytes(77, 1, Compressed(std::string(1 << 20, '\0')));
  WriteFile(Le(int32_t(1)) + Le(int32_t(3)) + EntryBytes(int64_t(b.GetHash()), 1, garbage) + forged + bomb);
  ChunkCache cache(Path());
  // Loading accepts all three, since damage is noticed when an entry is fetched.
  ASSERT_EQ(cache.Count(), 3u);
  // Starts with content of its own, so that a failed fetch which touched it would be noticed.
  VoxelChunk out = MakeChunk(1);
  std::string before = Record(out);
  for (uint64_t digest : {b.GetHash(), a.GetHash(), uint64_t(77)})
  {
    EXPECT_FALSE(cache.FetchChunk(digest, out, 5));
    EXPECT_EQ(cache.Find(digest), nullptr);
  }
  EXPECT_EQ(Record(out), before);
  EXPECT_EQ(cache.Count(), 0u);
  EXPECT_TRUE(mLog.Contains("is damaged. Dropped from the chunk cache."));
}

TEST_F(ChunkCacheTest, SaveLeavesNoTemporaryFileBehind)
{
  {
    ChunkCache cache(Path());
    VoxelChunk chunk = MakeChunk(2);
    cache.StoreChunk(chunk.GetHash(), chunk, 1);
  }
  int files = 0;
  // Looks at the folder after the cache has been saved and closed; a leftover under another name
  // would fail both the name check and the count.
  for (const auto& item : std::filesystem::directory_iterator(mLog.Folder().Path() / "data/cache"))
  {
    EXPECT_EQ(item.path().filename(), "ChunkCache.dat");
    ++files;
  }
  EXPECT_EQ(files, 1);
}
