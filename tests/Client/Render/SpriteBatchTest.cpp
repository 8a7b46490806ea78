/*
 * Tests SpriteBatch, which writes quads into a VertexBatch owned by a VertexBufferPool and names
 * each quad by the offset of its first index. The first tests need no graphics device: they read
 * the vertex and index arrays after appending, clearing, rewriting and passing wrong offsets. The
 * fixture further down starts a renderer, where the quads must be appended first, then uploaded
 * through the pool, then drawn with the GUI state bound. Those tests count draw calls and compare
 * pixels.
 */
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/VertexBufferPool.h"
#include "FlatGuiShader.h"
#include "RenderEnvironment.h"
#include "Support/LogCapture.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace SpriteBatchTests
{

namespace
{
// Colours as the GUI format stores them: bytes R, G, B, A from the lowest.
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;

void ExpectVertex(const SpriteVertex& v, float x, float y, float z, uint32_t colour, float u, float vt)
{
  EXPECT_FLOAT_EQ(v.mX, x);
  EXPECT_FLOAT_EQ(v.mY, y);
  EXPECT_FLOAT_EQ(v.mZ, z);
  EXPECT_EQ(v.mColour, colour);
  EXPECT_FLOAT_EQ(v.mU, u);
  EXPECT_FLOAT_EQ(v.mV, vt);
}

// The arrays can be longer than what is in use, so only the first mIndexCount entries are
// compared.
std::vector<uint32_t> UsedIndices(const VertexBatch& batch)
{
  return {batch.mIndices.begin(), batch.mIndices.begin() + batch.mIndexCount};
}
} // namespace

TEST(SpriteBatchTest, EachAppendAddsFourVerticesAndSixIndicesNamedByTheirOffset)
{
  VertexBufferPool pool;
  SpriteBatch batch(pool);
  // The result is an index offset, not a quad number. With six indices to a quad, the three
  // appends return 0, 6 and 12.
  EXPECT_EQ(batch.AppendQuad(0, 0, 1, 1, 0, 0, 1, 1), 0u);
  EXPECT_EQ(batch.AppendColoredQuad(0, 0, 1, 1, kRed, 0, 0, 1, 1), 6u);
  EXPECT_EQ(batch.AddQuad(0, 0, 1, 1, 0.5f), 12u);
  const VertexBatch& b = batch.Batch();
  EXPECT_EQ(b.mFormat, eVertexFormatGui);
  EXPECT_EQ(b.mVertexCount, 12u);
  EXPECT_EQ(b.mIndexCount, 18u);
  // mVertices holds bytes. A vertex takes 24: three floats of position, four bytes of colour and
  // two floats of texture coordinates.
  ASSERT_GE(b.mVertices.size(), 12u * 24u);
  // Quad n uses vertices 4n to 4n+3 as the triangles 0, 1, 2 and 3, 2, 1. Both wind the same way,
  // so culling treats the two halves alike.
  EXPECT_EQ(UsedIndices(b), (std::vector<uint32_t>{0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5, 8, 9, 10, 11, 10, 9}));
  EXPECT_EQ(batch.QuadCount(), 3u);
  ASSERT_EQ(pool.Batches(eVertexFormatGui).size(), 1u);
}

// A batch refilled each frame: emptied, it names its quads from offset 0 again with the same
// indices, and a batch grown over several doublings still indexes each quad's own vertices.
TEST(SpriteBatchTest, ClearedAndRefilledTheQuadsStartAgainWithTheirOwnIndices)
{
  VertexBufferPool pool;
  SpriteBatch batch(pool);
  // Fills the arrays with other quads first, so that the refill below runs over old contents.
  for (int quad = 0; quad < 100; ++quad)
    batch.AddQuad(float(quad), 0, 1, 1, 0.5f);
  batch.Clear();
  EXPECT_EQ(batch.QuadCount(), 0u);
  EXPECT_EQ(batch.Batch().mVertexCount, 0u);
  EXPECT_EQ(batch.AppendColoredQuad(7, 8, 1, 1, kRed, 0, 0, 1, 1), 0u);
  ExpectVertex(batch.Vertex(0), 7, 8, 0.1f, kRed, 0, 0);
  // Quad 0 was appended above, so this brings the batch to 300 quads, well past the 100 it held
  // before Clear.
  for (int quad = 1; quad < 300; ++quad)
    EXPECT_EQ(batch.AddQuad(float(quad), 0, 1, 1, 0.5f), uint32_t(quad) * 6);
  std::vector<uint32_t> indices = UsedIndices(batch.Batch());
  ASSERT_EQ(indices.size(), 300u * 6);
  // The last quad is number 299, so its vertices start at 4 * 299 = 1196.
  EXPECT_EQ(std::vector<uint32_t>(indices.end() - 6, indices.end()),
            (std::vector<uint32_t>{1196, 1197, 1198, 1199, 1198, 1197}));
  ExpectVertex(batch.Vertex(1196), 299, 0, 0.5f, SpriteBatch::kWhite, 0, 0);
  EXPECT_EQ(batch.SetQuadRect(300 * 6, 0, 0, 1, 1), -1) << "beyond the count though inside the arrays";
}

TEST(SpriteBatchTest, TheBatchGoesBackToThePoolWithTheSpriteBatch)
{
  VertexBufferPool pool;
  {
    // Each SpriteBatch holds a batch of its own in the pool, even while empty, and gives it back
    // when destroyed. The pool is declared outside the block because it has to outlive them.
    SpriteBatch first(pool);
    SpriteBatch second(pool);
    EXPECT_EQ(pool.Batches(eVertexFormatGui).size(), 2u);
  }
  EXPECT_TRUE(pool.Batches(eVertexFormatGui).empty());
}

TEST(SpriteBatchTest, AppendsWriteCornersDepthColourAndTextureByTheTable)
{
  struct Case
  {
    const char* mName;
    std::function<void(SpriteBatch&)> mAppend;
    // Vertices 0 and 3: the top-left and bottom-right corners.
    SpriteVertex mFirst;
    SpriteVertex mLast;
  };
  // The arguments are position and size, while the expected corners are positions: AppendQuad at
  // (-5, 7) sized 10 x 2 ends at (5, 9). Only AddQuad takes a depth; the other two write 0.1.
  const std::vector<Case> cases = {
    {"AddQuad", [](SpriteBatch& s) { s.AddQuad(10, 20, 30, 40, 0.5f); },
     {10, 20, 0.5f, SpriteBatch::kWhite, 0, 0}, {40, 60, 0.5f, SpriteBatch::kWhite, 1, 1}},
    {"AppendQuad", [](SpriteBatch& s) { s.AppendQuad(-5, 7, 10, 2, 0.25f, 0.5f, 0.75f, 1.0f); },
     {-5, 7, 0.1f, SpriteBatch::kWhite, 0.25f, 0.5f}, {5, 9, 0.1f, SpriteBatch::kWhite, 0.75f, 1.0f}},
    {"AppendColoredQuad", [](SpriteBatch& s) { s.AppendColoredQuad(1, 2, 3, 4, 0x80402010u, 0, 0.5f, 0.5f, 0); },
     {1, 2, 0.1f, 0x80402010u, 0, 0.5f}, {4, 6, 0.1f, 0x80402010u, 0.5f, 0}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mName);
    VertexBufferPool pool;
    SpriteBatch batch(pool);
    c.mAppend(batch);
    const SpriteVertex& f = c.mFirst;
    const SpriteVertex& l = c.mLast;
    ExpectVertex(batch.Vertex(0), f.mX, f.mY, f.mZ, f.mColour, f.mU, f.mV);
    // Corners 1 and 2 mix the two given ones: the top-right takes x and u from the last and y and
    // v from the first, the bottom-left the reverse.
    ExpectVertex(batch.Vertex(1), l.mX, f.mY, f.mZ, f.mColour, l.mU, f.mV);
    ExpectVertex(batch.Vertex(2), f.mX, l.mY, f.mZ, f.mColour, f.mU, l.mV);
    ExpectVertex(batch.Vertex(3), l.mX, l.mY, l.mZ, l.mColour, l.mU, l.mV);
  }
}

TEST(SpriteBatchTest, SetOperationsRewriteOneQuadInPlace)
{
  VertexBufferPool pool;
  SpriteBatch batch(pool);
  batch.AppendColoredQuad(0, 0, 8, 8, kRed, 0.5f, 0.5f, 0.75f, 0.75f);
  // The second quad, so its offset is 6 and its vertices are 4 to 7.
  uint32_t glyph = batch.AppendColoredQuad(100, 0, 8, 8, kBlue, 0.25f, 0.25f, 0.5f, 0.5f);
  batch.AddQuad(200, 0, 8, 8, 0.9f);
  std::vector<uint32_t> indices = batch.Batch().mIndices;

  // Besides moving the quad this resets its look: the blue becomes white and the texture part 0.25
  // to 0.5 becomes the whole 0 to 1. A caller that wants to keep either cannot use this call.
  ASSERT_EQ(batch.SetQuadRect(glyph, 50, 60, 10, 20), 0);
  ExpectVertex(batch.Vertex(4), 50, 60, 0.1f, SpriteBatch::kWhite, 0, 0);
  ExpectVertex(batch.Vertex(7), 60, 80, 0.1f, SpriteBatch::kWhite, 1, 1);
  ASSERT_EQ(batch.SetQuad(0, 1, 2, 3, 4, 0.1f, 0.2f, 0.3f, 0.4f), 0);
  ExpectVertex(batch.Vertex(0), 1, 2, 0.1f, SpriteBatch::kWhite, 0.1f, 0.2f);
  ExpectVertex(batch.Vertex(3), 4, 6, 0.1f, SpriteBatch::kWhite, 0.3f, 0.4f);

  ExpectVertex(batch.Vertex(8), 200, 0, 0.9f, SpriteBatch::kWhite, 0, 0); // the others stay
  EXPECT_EQ(batch.Batch().mIndices, indices);
  EXPECT_EQ(batch.Batch().mVertexCount, 12u);
  EXPECT_EQ(batch.Batch().mIndexCount, 18u);
}

TEST(SpriteBatchTest, AnOffsetNoAppendReturnedIsRefusedAndChangesNothing)
{
  LogCapture log;
  VertexBufferPool pool;
  SpriteBatch batch(pool);
  batch.AppendColoredQuad(0, 0, 8, 8, kRed, 0, 0, 1, 1);
  batch.AppendColoredQuad(10, 0, 8, 8, kGreen, 0, 0, 1, 1);
  std::vector<uint8_t> vertices = batch.Batch().mVertices;
  // 1, 3 and 7 fall inside a quad, 12 is the end of the two quads and 18 lies past it. 0xFFFFFFFA
  // becomes 0 when 6 is added in 32 bits, so a bounds check written as a sum would let it through.
  for (uint32_t offset : {1u, 3u, 7u, 12u, 18u, 0xFFFFFFFAu})
  {
    SCOPED_TRACE(offset);
    EXPECT_EQ(batch.SetQuad(offset, 1, 1, 1, 1, 0, 0, 1, 1), -1);
    EXPECT_EQ(batch.SetQuadRect(offset, 1, 1, 1, 1), -1);
    // No device is started in this test, so the refusal has to come before any use of one.
    EXPECT_EQ(batch.DrawQuad(offset), -1) << "refused before anything is drawn";
  }
  EXPECT_EQ(batch.Batch().mVertices, vertices);
  EXPECT_EQ(batch.Batch().mIndexCount, 12u);
  EXPECT_TRUE(log.Contains("SpriteBatch::SetQuad: no quad at index offset 3 of a batch of 12 indices"));
  EXPECT_TRUE(log.Contains("SpriteBatch::DrawQuad: no quad at index offset 12 of a batch of 12 indices"));
  // One message for each of the six offsets.
  EXPECT_EQ(log.Count("SpriteBatch::SetQuadRect: no quad"), 6u);
}

namespace
{
constexpr int kWidth = 160;
constexpr int kHeight = 90; // 1 pixel is 12 x 12 GUI units

// Sprite batches drawn on a real window through the pool with a flat colour shader.
class SpriteBatchDrawTest : public testing::Test
{
protected:
  void SetUp() override
  {
    mEnvironment.StartOnDisplay(kWidth, kHeight);
    // A skip or a fatal failure inside StartOnDisplay returns only from that function, so it is
    // checked here before the shader is created.
    if (IsSkipped() || HasFatalFailure())
      return;
    mShader.Create();
  }

  // The GUI's state: its projection, no depth test, premultiplied blending, no culling.
  void BindGuiState()
  {
    Graphics& g = mEnvironment.Renderer();
    ASSERT_EQ(g.SetMatrices(Matrix(), Matrix(), g.mGuiProjection, Fpt3()), 0);
    mShader.Bind();
    g.SetDepthState(3);
    g.SetBlendState(0);
    g.SetRasterState(1);
    gDevice->SetTopology(eTopologyTriangleList);
  }

  RenderEnvironment mEnvironment;
  // Declared after the environment, so it is destroyed before it.
  FlatGuiShader mShader;
};
} // namespace

TEST_F(SpriteBatchDrawTest, DrawIssuesOneDrawForTheWholeBatchAndNoneWhenEmpty)
{
  SpriteBatch empty(*gVertexBufferPool);
  SpriteBatch quads(*gVertexBufferPool);
  for (int i = 0; i < 5; ++i)
    quads.AppendColoredQuad(float(i) * 100, 0, 50, 50, kRed, 0, 0, 1, 1);
  // Uploading comes after the last append and before the first draw, so that the draws find all
  // five quads.
  ASSERT_EQ(gVertexBufferPool->Upload(), 0);
  BindGuiState();
  // The tests below compare against this count, because starting up may already have drawn
  // something.
  uint64_t draws = gDevice->DrawCount();
  empty.Draw();
  EXPECT_EQ(gDevice->DrawCount(), draws);
  quads.Draw();
  EXPECT_EQ(gDevice->DrawCount(), draws + 1);
  // Offset 24 is the fifth and last quad, 4 * 6. Drawing a single quad costs a draw call of its
  // own.
  EXPECT_EQ(quads.DrawQuad(24), 0);
  EXPECT_EQ(gDevice->DrawCount(), draws + 2);
}

TEST_F(SpriteBatchDrawTest, ColouredQuadsMatchTheReference)
{
  // Another batch first, so this one's base vertex and index are not 0.
  SpriteBatch before(*gVertexBufferPool);
  // Covers the whole 1920 x 1080 GUI area, so a draw that ignored the base vertex or index would
  // show green.
  before.AppendColoredQuad(0, 0, 1920, 1080, kGreen, 0, 0, 1, 1);
  SpriteBatch batch(*gVertexBufferPool);
  batch.AppendColoredQuad(120, 120, 600, 360, kRed, 0, 0, 1, 1);
  uint32_t moved = batch.AppendColoredQuad(0, 0, 10, 10, kBlue, 0, 0, 1, 1);
  // The colour is premultiplied: each channel already carries the alpha of 128 out of 255, so over
  // black it shows as mid grey.
  batch.AppendColoredQuad(1200, 600, 600, 360, 0x80808080u, 0, 0, 1, 1); // half-covering grey
  uint32_t alone = batch.AddQuad(840, 840, 240, 120, 0.5f);
  ASSERT_EQ(batch.SetQuadRect(moved, 1440, 120, 360, 240), 0); // white now
  ASSERT_EQ(gVertexBufferPool->Upload(), 0);
  // Makes sure the case is really tested: with a base of 0, a draw that ignored it would pass
  // unnoticed.
  ASSERT_GT(batch.Batch().mBaseVertex, 0u);

  Graphics& g = mEnvironment.Renderer();
  g.BeginScene(0, 0, 0, 1);
  BindGuiState();
  batch.Draw();
  ASSERT_EQ(batch.DrawQuad(alone), 0); // drawn twice: blending makes no difference for opaque white
  Picture picture = mEnvironment.ReadBackBuffer();
  EXPECT_EQ(mEnvironment.GfxErrors(), 0u);
  ExpectPictureMatches(picture, "SpriteBatchQuads.png");
  // Picture positions are GUI units divided by 12. The red quad spans 120 to 720 by 120 to 480,
  // which is pixels 10 to 60 by 10 to 40, so (30, 20) lies well inside. The rewritten quad covers
  // pixels 120 to 150 by 10 to 30.
  EXPECT_EQ(RenderEnvironment::Pixel(picture, 30, 20), 0xFF0000u) << "the red quad";
  EXPECT_EQ(RenderEnvironment::Pixel(picture, 135, 15), 0xFFFFFFu) << "the quad rewritten in place, white";
  EXPECT_EQ(RenderEnvironment::Pixel(picture, 5, 5), 0x000000u) << "the rewritten quad left its old place";
  EXPECT_EQ(RenderEnvironment::Pixel(picture, 75, 75), 0xFFFFFFu) << "the quad added with a depth";
  EXPECT_EQ(RenderEnvironment::Pixel(picture, 80, 40), 0x000000u) << "the green batch was not drawn";
}

} // namespace SpriteBatchTests
