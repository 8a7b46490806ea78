/*
 * Checks how the shared vertex buffer pool places batches in its buffers, grows them and avoids
 * rewriting what the device still reads, and how a merged chunk mesh joins its chunks and splits
 * its draws. A pool test fills batches in CPU memory, uploads them, then compares offsets and
 * capacities or draws and reads pixels back. A batch's base offsets come from the latest upload or
 * append, so that call has to follow a change to the batch and precede its draw. The chunk sources
 * lend the mesh pointers into their own arrays and must outlive its use of them.
 */
#include "Client/Render/BoxelRenderer.h"
#include "Client/Render/CompiledShader.h"
#include "Client/Render/MergedChunkMesh.h"
#include "Client/Render/VertexBufferPool.h"
#include "FlatGuiShader.h"
#include "RenderEnvironment.h"

#include <array>
#include <cstring>
#include <utility>

#include <gtest/gtest.h>

namespace
{
constexpr int kSize = 128;

class PoolTest : public testing::Test
{
protected:
  void SetUp() override
  {
    // GoogleTest leaves out the test body after a skip here but still calls TearDown, so Stop also
    // runs on an environment that was never started.
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "needs a display";
    mEnvironment.PrepareFolder();
    ASSERT_EQ(mEnvironment.Start(kSize, kSize), 0) << mEnvironment.Log().Text();
  }
  void TearDown() override { mEnvironment.Stop(); }

  static void Fill(VertexBatch& batch, uint32_t vertices, uint32_t indices)
  {
    batch.mVertices.assign(size_t(vertices) * kVertexFormatStrides[batch.mFormat], 0);
    batch.mIndices.assign(indices, 0);
    batch.mVertexCount = vertices;
    batch.mIndexCount = indices;
  }

  // Refills the batch with `quads` full-screen quads in one colour (bytes R, G, B, A).
  static void FillScreen(VertexBatch& batch, int quads, uint32_t colour)
  {
    // Empties the arrays and counts first, since AddVertex appends; without this the previous
    // frame's quads would be drawn as well.
    Fill(batch, 0, 0);
    // Two triangles of three vertices each span clip space from -1 to 1, so 40 quads make 240
    // vertices and cover each pixel 40 times.
    for (int quad = 0; quad < quads; ++quad)
      for (auto [x, y] : {std::pair{-1, 1}, {1, 1}, {-1, -1}, {1, 1}, {1, -1}, {-1, -1}})
        FlatGuiShader::AddVertex(batch, float(x), float(y), colour);
  }

  // Clears the picture and draws the batch through the pool in clip-space coordinates.
  void Draw(const FlatGuiShader& shader, const VertexBatch& batch)
  {
    Graphics& g = mEnvironment.Renderer();
    g.BeginScene(0, 0, 0, 1);
    ASSERT_EQ(g.SetMatrices(Matrix(), Matrix(), Matrix(), Fpt3()), 0);
    shader.Bind();
    g.SetDepthState(3);
    g.SetRasterState(0);
    gVertexBufferPool->DrawBatch(batch, 0, batch.mIndexCount);
  }

  RenderEnvironment mEnvironment;
};

// A chunk whose layers hold `count` vertices each, numbered from 0, and water only when asked.
class TestChunk : public ChunkMeshSource
{
public:
  TestChunk(uint32_t count, bool water) : mCount(count), mWater(water)
  {
    mBytes.assign(size_t(count) * 28, 1);
    for (uint32_t i = 0; i < count; ++i)
      mIndices.push_back(i);
  }
  // Lends pointers into the chunk's own vectors, which stay valid because nothing changes them
  // after construction. An absent layer is a default ChunkLayerData.
  ChunkLayerData Layer(ChunkLayer layer) const override
  {
    if (layer == eChunkWater && !mWater)
      return {};
    return {mBytes.data(), mCount, mIndices.data(), mCount};
  }

private:
  uint32_t mCount;
  bool mWater;
  std::vector<uint8_t> mBytes;
  std::vector<uint32_t> mIndices;
};

// A chunk whose terrain layer is one triangle with its three corners at a point.
class PointChunk : public ChunkMeshSource
{
public:
  explicit PointChunk(Fpt3 at)
  {
    const float position[3] = {at.mX, at.mY, at.mZ};
    // Bytes behind the position stay zero. With all three corners at one point the chunk has no
    // extent, so it cannot straddle a frustum plane by its size.
    mBytes.assign(3 * MergedChunkMesh::kLayerStrides[eChunkLayer0], 0);
    for (size_t vertex = 0; vertex < 3; ++vertex)
      std::memcpy(&mBytes[vertex * MergedChunkMesh::kLayerStrides[eChunkLayer0]], position, sizeof(position));
  }
  ChunkLayerData Layer(ChunkLayer layer) const override
  {
    if (layer != eChunkLayer0)
      return {};
    return {mBytes.data(), 3, mIndices.data(), 3};
  }

private:
  std::vector<uint8_t> mBytes;
  std::array<uint32_t, 3> mIndices{0, 1, 2};
};
} // namespace

TEST_F(PoolTest, FormatsWithoutVerticesGetNoBuffers)
{
  VertexBatch* empty = gVertexBufferPool->CreateBatch(eVertexFormatWorldQuad);
  ASSERT_EQ(gVertexBufferPool->Upload(), 0);
  for (int32_t format = 0; format < eVertexFormatCount; ++format)
  {
    EXPECT_EQ(gVertexBufferPool->VertexCapacity(format), 0u);
    EXPECT_EQ(gVertexBufferPool->IndexCapacity(format), 0u);
  }
  EXPECT_EQ(gVertexBufferPool->CreateBatch(eVertexFormatCount), nullptr);
  gVertexBufferPool->FreeBatch(empty);
}

// A buffer too small for the total is made total * 3 / 2 in whole numbers, so 3 gives 4; one that
// is large enough is kept.
TEST_F(PoolTest, BuffersGrowByHalfAgainAndNeverShrink)
{
  VertexBatch* batch = gVertexBufferPool->CreateBatch(eVertexFormatGui);
  Fill(*batch, 3, 3);
  ASSERT_EQ(gVertexBufferPool->Upload(), 0);
  EXPECT_EQ(gVertexBufferPool->VertexCapacity(eVertexFormatGui), 4u);
  EXPECT_EQ(gVertexBufferPool->IndexCapacity(eVertexFormatGui), 4u);
  // 10 vertices do not fit in 4 and give 15, while 1 index still fits in 4: the two buffers grow
  // independently.
  Fill(*batch, 10, 1);
  ASSERT_EQ(gVertexBufferPool->Upload(), 0);
  EXPECT_EQ(gVertexBufferPool->VertexCapacity(eVertexFormatGui), 15u);
  EXPECT_EQ(gVertexBufferPool->IndexCapacity(eVertexFormatGui), 4u);
  Fill(*batch, 1, 1);
  ASSERT_EQ(gVertexBufferPool->Upload(), 0);
  EXPECT_EQ(gVertexBufferPool->VertexCapacity(eVertexFormatGui), 15u);
  gVertexBufferPool->FreeBatch(batch);
}

// Batches lie in the buffers in list order, so each base is the sum of the counts ahead of it: 4 +
// 8 = 12 vertices for c.
TEST_F(PoolTest, FreeingABatchMovesTheLastIntoItsPlaceAndTheNextUploadRenumbers)
{
  VertexBatch* a = gVertexBufferPool->CreateBatch(eVertexFormatGui);
  VertexBatch* b = gVertexBufferPool->CreateBatch(eVertexFormatGui);
  VertexBatch* c = gVertexBufferPool->CreateBatch(eVertexFormatGui);
  Fill(*a, 4, 6);
  Fill(*b, 8, 12);
  Fill(*c, 2, 3);
  ASSERT_EQ(gVertexBufferPool->Upload(), 0);
  EXPECT_EQ(c->mBaseVertex, 12u);
  EXPECT_EQ(c->mBaseIndex, 18u);
  // The last batch, c, takes slot 0 and b keeps slot 1. Pointers to the remaining batches stay
  // valid, but their bases still describe the old order until the next upload.
  gVertexBufferPool->FreeBatch(a);
  const auto& batches = gVertexBufferPool->Batches(eVertexFormatGui);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].get(), c);
  ASSERT_EQ(gVertexBufferPool->Upload(), 0);
  EXPECT_EQ(c->mBaseVertex, 0u);
  EXPECT_EQ(b->mBaseVertex, 2u);
  EXPECT_EQ(b->mBaseIndex, 3u);
  gVertexBufferPool->FreeBatch(b);
  gVertexBufferPool->FreeBatch(c);
  EXPECT_EQ(mEnvironment.GfxErrors(), 0u);
}

TEST_F(PoolTest, EveryFrameDrawsWhatItsOwnUploadWrote)
{
  FlatGuiShader shader;
  shader.Create();
  // A fatal assertion inside Create returns only from the function it is in, so the test has to
  // ask for one before it goes on with the shader.
  ASSERT_FALSE(HasFatalFailure());
  // A batch ahead of the drawn one moves it and makes the buffers grow now and then; frames the
  // test does not read back leave the device busy, so the next upload may take another set.
  struct Frame
  {
    uint32_t mVerticesAhead;
    uint32_t mColour; // bytes R, G, B, A
    bool mReadBack;
  };
  // Neighbouring frames differ in colour, so a draw that read the previous frame's vertices shows
  // in the pixel. The counts ahead swing between 0 and 2000 to move the drawn batch about.
  const Frame frames[] = {
    {0, 0xFF0000FF, true},    {3, 0xFF00FF00, false}, {3, 0xFFFF0000, true},  {300, 0xFF00FFFF, false},
    {1, 0xFFFFFF00, false},   {0, 0xFFFF00FF, true},  {900, 0xFFFFFFFF, false}, {2, 0xFF0000FF, true},
    {2000, 0xFF00FF00, true}, {5, 0xFFFF0000, true},
  };
  VertexBatch* ahead = gVertexBufferPool->CreateBatch(eVertexFormatGui);
  VertexBatch* drawn = gVertexBufferPool->CreateBatch(eVertexFormatGui);
  for (const Frame& frame : frames)
  {
    SCOPED_TRACE(frame.mVerticesAhead);
    Fill(*ahead, frame.mVerticesAhead, frame.mVerticesAhead);
    FillScreen(*drawn, frame.mReadBack ? 1 : 40, frame.mColour);
    ASSERT_EQ(gVertexBufferPool->Upload(), 0);
    EXPECT_EQ(drawn->mBaseVertex, frame.mVerticesAhead);
    Draw(shader, *drawn);
    if (frame.mReadBack)
    {
      // The colour bytes R, G, B come back as 0xRRGGBB.
      uint32_t rgb = (frame.mColour & 0xFF) << 16 | (frame.mColour & 0xFF00) | (frame.mColour >> 16 & 0xFF);
      EXPECT_EQ(RenderEnvironment::Pixel(mEnvironment.ReadBackBuffer(), kSize / 2, kSize / 2), rgb);
    }
  }
  // The frame with 2000 vertices ahead needs the most, 2006 in all, which sets the capacity to
  // 3009; the last frame's 11 do not lower it.
  EXPECT_EQ(gVertexBufferPool->VertexCapacity(eVertexFormatGui), (2000u + 6) * 3 / 2);
  gVertexBufferPool->FreeBatch(ahead);
  gVertexBufferPool->FreeBatch(drawn);
}

TEST_F(PoolTest, NoUploadWritesBuffersWhoseDrawsTheDeviceHasNotFinished)
{
  FlatGuiShader shader;
  shader.Create();
  ASSERT_FALSE(HasFatalFailure());
  VertexBatch* batch = gVertexBufferPool->CreateBatch(eVertexFormatGui);
  // Per frame: the vertex buffer the upload wrote and a fence after the draws that read it.
  std::vector<std::pair<const GfxBuffer*, GfxPtr<GfxFence>>> frames;
  // With four times as many frames as buffer sets, sets have to be used again.
  for (int frame = 0; frame < 4 * VertexBufferPool::kBufferSets; ++frame)
  {
    FillScreen(*batch, 40, 0xFF000000 | uint32_t(frame * 20));
    ASSERT_EQ(gVertexBufferPool->Upload(), 0);
    const GfxBuffer* written = gVertexBufferPool->VertexBuffer(eVertexFormatGui);
    for (auto& [buffer, drawsDone] : frames)
    {
      // The stored pointers only identify buffers. A buffer may come round several times, so each
      // earlier frame that used it is checked, not just the newest.
      if (buffer == written)
      {
        EXPECT_TRUE(gDevice->FencePassed(*drawsDone)) << "frame " << frame << " wrote a buffer still being read";
      }
    }
    Draw(shader, *batch);
    // The entry goes in with an empty fence, which InsertFence then fills in place. This has to
    // come after the draw, or the fence could pass while the buffer was still being read.
    frames.emplace_back(written, nullptr);
    gDevice->InsertFence(frames.back().second);
    ASSERT_TRUE(frames.back().second);
  }
  // The device works through its commands in order, so once the newest fence has passed the
  // earlier draws are done too.
  gDevice->WaitFence(*frames.back().second);
  ASSERT_EQ(gVertexBufferPool->Upload(), 0);
  EXPECT_EQ(gVertexBufferPool->VertexBuffer(eVertexFormatGui), frames.back().first)
    << "once the device is done, the buffers written last are written again";
  gVertexBufferPool->FreeBatch(batch);
}

// A batch drawn in two parts of one frame: what the first part's draw read is never rewritten by
// the second part's append, whether the append fits behind it or needs bigger buffers.
TEST_F(PoolTest, AnAppendWritesBehindWhatTheFramesEarlierDrawsRead)
{
  FlatGuiShader shader;
  shader.Create();
  ASSERT_FALSE(HasFatalFailure());
  // A quad over the left or the right half of the picture, `copies` times over.
  auto fillHalf = [](VertexBatch& batch, bool right, int copies, uint32_t colour) {
    Fill(batch, 0, 0);
    // Added to x offsets of 0 and 1, this spans -1 to 0 for the left half and 0 to 1 for the
    // right.
    float left = right ? 0.0f : -1.0f;
    for (int copy = 0; copy < copies; ++copy)
      for (auto [x, y] : {std::pair{0, 1}, {1, 1}, {0, -1}, {1, 1}, {1, -1}, {0, -1}})
        FlatGuiShader::AddVertex(batch, left + float(x), float(y), colour);
  };
  for (int secondCopies : {1, 200})
  {
    SCOPED_TRACE(secondCopies);
    VertexBatch* batch = gVertexBufferPool->CreateBatch(eVertexFormatGui);
    fillHalf(*batch, false, 1, 0xFF0000FF);
    // Opens the frame once. The second Append below comes without another BeginFrame, so it still
    // has to respect the range the first part was drawn from.
    gVertexBufferPool->BeginFrame();
    ASSERT_EQ(gVertexBufferPool->Append(), 0);
    // Buffer and end are noted before the refill, because the second Append gives the same batch a
    // new base and may bring a new buffer.
    const GfxBuffer* firstBuffer = gVertexBufferPool->VertexBuffer(eVertexFormatGui);
    uint32_t firstEnd = batch->mBaseVertex + batch->mVertexCount;
    Draw(shader, *batch);
    fillHalf(*batch, true, secondCopies, 0xFF00FF00);
    ASSERT_EQ(gVertexBufferPool->Append(), 0);
    EXPECT_TRUE(batch->mBaseVertex >= firstEnd || gVertexBufferPool->VertexBuffer(eVertexFormatGui) != firstBuffer)
      << "the second part went over the first part's vertices";
    // Goes to the pool directly, since Draw would begin a new scene and clear the left half; the
    // shader and states are still set from the first part.
    gVertexBufferPool->DrawBatch(*batch, 0, batch->mIndexCount);
    Picture pixels = mEnvironment.ReadBackBuffer();
    EXPECT_EQ(RenderEnvironment::Pixel(pixels, kSize / 4, kSize / 2), 0xFF0000u);
    EXPECT_EQ(RenderEnvironment::Pixel(pixels, kSize * 3 / 4, kSize / 2), 0x00FF00u);
    gVertexBufferPool->FreeBatch(batch);
  }
}

TEST_F(PoolTest, ACountNoBufferCanHoldFailsTheUploadWithALogLine)
{
  VertexBatch* batch = gVertexBufferPool->CreateBatch(eVertexFormatInstance);
  // Only the count is raised, with no data behind it, so the upload has to fail on the size before
  // it copies any vertex.
  batch->mVertexCount = 0x7FFFFFFF; // ahead of its empty array
  EXPECT_LT(gVertexBufferPool->Upload(), 0);
  EXPECT_TRUE(mEnvironment.Log().Contains("do not fit one buffer")) << mEnvironment.Log().Text();
  EXPECT_EQ(gVertexBufferPool->VertexCapacity(eVertexFormatInstance), 0u);
  Fill(*batch, 2, 3);
  EXPECT_EQ(gVertexBufferPool->Upload(), 0) << "the next frame with sound counts uploads";
  // 2 * 3 / 2 = 3: the size follows from the new count alone, with nothing carried over from the
  // refused one.
  EXPECT_EQ(gVertexBufferPool->VertexCapacity(eVertexFormatInstance), 3u);
  gVertexBufferPool->FreeBatch(batch);
}

// MergeLayer works on plain vectors, so this test needs no fixture and runs without a display. The
// null chunk adds nothing, and the second chunk's indices 0 and 1 are raised by the 3 vertices
// before them to 3 and 4.
TEST(MergedChunkMeshTest, LaterChunksIndicesCountOnFromTheVerticesBeforeThem)
{
  TestChunk first(3, false);
  TestChunk second(2, false);
  std::vector<const ChunkMeshSource*> chunks = {&first, nullptr, &second};
  std::vector<uint8_t> vertices;
  std::vector<uint32_t> indices;
  MergedChunkMesh::MergeLayer(chunks, eChunkLayer1, vertices, indices);
  EXPECT_EQ(vertices.size(), 5u * 28);
  EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

TEST_F(PoolTest, AMergedMeshWithoutWaterDrawsNoWaterAndAGoneChunkSplitsTheRun)
{
  TestChunk a(3, false);
  TestChunk b(6, false);
  TestChunk c(3, false);
  MergedChunkMesh mesh;
  mesh.mChunks = {&a, &b, &c};
  EXPECT_TRUE(mesh.mGrassCurrent);
  ASSERT_EQ(mesh.Build(), 0);
  EXPECT_FALSE(mesh.mGrassCurrent);
  EXPECT_FALSE(mesh.LayerBuffers(eChunkWater).mVertexBuffer);
  EXPECT_EQ(mesh.LayerBuffers(eChunkLayer0).mIndexCount, 12u);

  // The layers are drawn here without BeginScene, so the test sets the render target, with no
  // depth target, and the vertex shader itself.
  GfxTexture* target = gDevice->BackBuffer();
  gDevice->SetRenderTargets({&target, 1}, nullptr);
  Graphics& g = mEnvironment.Renderer();
  ASSERT_EQ(g.InitShaders(), 0);
  gDevice->SetVertexShader(g.GetBoxelRenderer()->mVertexShader->mShader.get());
  uint64_t draws = gDevice->DrawCount();
  const Frustum everywhere;
  mesh.DrawLayer(eChunkWater, everywhere, FrustumPlanes::eAll);
  EXPECT_EQ(gDevice->DrawCount(), draws);
  mesh.DrawLayer(eChunkLayer0, everywhere, FrustumPlanes::eAll);
  EXPECT_EQ(gDevice->DrawCount(), draws + 1);
  // The chunk is dropped without a rebuild, so the buffers still hold its 6 indices. The null
  // entry breaks the run, and the 3 indices on either side take a draw each: 1 + 2 = 3 since the
  // count was noted.
  mesh.mChunks[1] = nullptr;
  mesh.DrawLayer(eChunkLayer0, everywhere, FrustumPlanes::eAll);
  EXPECT_EQ(gDevice->DrawCount(), draws + 3) << "one draw on each side of the chunk that is gone";
  mesh.ReleaseBuffers();
  EXPECT_FALSE(mesh.LayerBuffers(eChunkLayer0).mVertexBuffer);
}

// Seen from the origin along +z with 90 degrees of view out to 100 units, a merged mesh draws
// the chunks whose triangles meet the planes asked for, those in a row with one draw. With the
// sides alone what lies past the far plane still draws (a pass's far distance need not be its
// projection's, and the shadow casters' depth is clamped).
TEST_F(PoolTest, AMergedMeshDrawsTheChunksWithinThePlanesAskedForInRuns)
{
  // At z = 50 a 90 degree view reaches 50 to each side, so -80 in x or y lies outside it. The
  // point at z = 500 is on the view axis and fails the far plane only.
  const Fpt3 ahead(0, 0, 50);
  const Fpt3 left(-80, 0, 50);
  const Fpt3 below(0, -80, 50);
  const Fpt3 behind(0, 0, -50);
  const Fpt3 pastTheFarPlane(0, 0, 500);
  struct Case
  {
    const char* mName;
    Fpt3 mChunks[3];
    // Counts runs, not chunks: three visible in a row make 1 draw, two parted by a hidden one make
    // 2.
    uint64_t mDrawsWithinTheSides;
    uint64_t mDrawsWithinAllPlanes;
  };
  const Case cases[] = {
    {"all ahead", {ahead, ahead, ahead}, 1, 1},
    {"the middle one left of the view", {ahead, left, ahead}, 2, 2},
    {"the middle one below the view", {ahead, below, ahead}, 2, 2},
    {"the middle one behind the camera", {ahead, behind, ahead}, 2, 2},
    {"the middle one past the far plane", {ahead, pastTheFarPlane, ahead}, 1, 2},
    {"only the last ahead", {behind, left, ahead}, 1, 1},
    {"none ahead", {behind, left, below}, 0, 0},
  };
  Frustum view;
  view.Construct(100.0f, Matrix::Perspective(3.14159265f / 2.0f, 1.0f, 1.0f, 100.0f), Matrix());
  GfxTexture* target = gDevice->BackBuffer();
  gDevice->SetRenderTargets({&target, 1}, nullptr);
  Graphics& g = mEnvironment.Renderer();
  ASSERT_EQ(g.InitShaders(), 0);
  gDevice->SetVertexShader(g.GetBoxelRenderer()->mVertexShader->mShader.get());
  for (const Case& c : cases)
  {
    // The vector has its final size from the start. The mesh holds pointers to its elements, so it
    // must not grow while the mesh is in use.
    std::vector<PointChunk> chunks(std::begin(c.mChunks), std::end(c.mChunks));
    MergedChunkMesh mesh;
    for (const PointChunk& chunk : chunks)
      mesh.mChunks.push_back(&chunk);
    ASSERT_EQ(mesh.Build(), 0) << c.mName;
    uint64_t draws = gDevice->DrawCount();
    mesh.DrawLayer(eChunkLayer0, view, FrustumPlanes::eSides);
    EXPECT_EQ(gDevice->DrawCount() - draws, c.mDrawsWithinTheSides) << c.mName;
    draws = gDevice->DrawCount();
    mesh.DrawLayer(eChunkLayer0, view, FrustumPlanes::eAll);
    EXPECT_EQ(gDevice->DrawCount() - draws, c.mDrawsWithinAllPlanes) << c.mName;
    mesh.ReleaseBuffers();
  }
}
