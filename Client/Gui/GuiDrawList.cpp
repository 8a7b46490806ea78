/*
 * Gathers quads into runs while a list is open, then turns them into one upload and one draw per
 * run. A caller sets a texture and adds quads; RunFor picks the run by that texture and by
 * overlap, and Close or Flush passes everything to DrawRuns. The open list is a single global, so
 * one list gathers at a time and Close and Flush do nothing on another.
 */
#include "Client/Gui/GuiDrawList.h"

#include "Client/Render/RenderDevice.h"
#include "Client/Render/SpriteBatch.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
GuiDrawList* gOpenList = nullptr;
// How many pieces of later runs quads check for overlap on their way back to a run of their
// texture: keeps each add bounded.
constexpr size_t kPiecesChecked = 1024;
} // namespace

GuiDrawList::GuiDrawList()
    : mQuads(std::make_unique<SpriteBatch>(mPool))
{
}

GuiDrawList::~GuiDrawList()
{
  if (gOpenList == this)
    gOpenList = nullptr;
}

void GuiDrawList::Open()
{
  // A second Open, on this list or another, changes nothing: the list already open keeps its runs
  // and counters.
  if (gDevice == nullptr || gOpenList != nullptr)
    return;
  gOpenList = this;
  // One fence a frame: the list's flushes append behind each other.
  mPool.BeginFrame();
  mRunCount = 0;
  mTexture = nullptr;
  mLastDraws = 0;
  mLastQuads = 0;
}

GuiDrawList* GuiDrawList::OpenList()
{
  return gOpenList;
}

int GuiDrawList::Close()
{
  if (gOpenList != this)
    return 0;
  gOpenList = nullptr;
  return DrawRuns();
}

int GuiDrawList::Flush()
{
  return gOpenList == this ? DrawRuns() : 0;
}

int GuiDrawList::DrawRuns()
{
  size_t runs = mRunCount;
  // Reset before the upload, so a failed upload drops these runs instead of drawing them with the
  // next flush.
  mRunCount = 0;
  if (runs == 0)
    return 0;
  mQuads->Clear();
  for (size_t i = 0; i < runs; ++i)
  {
    Run& run = mRuns[i];
    run.mFirstIndex = mQuads->AppendQuadBytes(run.mVertices);
    // The count is how far the batch grew: if the append returns 18 and the batch then holds 30
    // indices, the run draws 12 from index 18.
    run.mIndexCount = mQuads->Batch().mIndexCount - run.mFirstIndex;
  }
  if (int result = mPool.Append(); result < 0)
  {
    LOG_ERROR("Interface draw list: the upload of " + std::to_string(mQuads->QuadCount()) + " quads failed");
    return result;
  }
  for (size_t i = 0; i < runs; ++i)
  {
    const Run& run = mRuns[i];
    gDevice->SetTexture(ePixelStage, 0, run.mTexture);
    mPool.DrawBatch(mQuads->Batch(), run.mFirstIndex, run.mIndexCount);
    ++mLastDraws;
    mLastQuads += run.mIndexCount / SpriteBatch::kIndicesPerQuad;
  }
  return 0;
}

void GuiDrawList::SetTexture(GfxTexture* view)
{
  mTexture = view;
}

void GuiDrawList::Add(std::span<const uint8_t> quads)
{
  if (quads.empty())
    return;
  Bounds bounds = QuadBounds(quads);
  Run& run = RunFor(bounds);
  run.mVertices.insert(run.mVertices.end(), quads.begin(), quads.end());
}

// Walks back from the newest run. With texture A over x 0 to 10 and then B over 20 to 30 in the
// same rows, a new A quad at 12 to 18 joins the first run, but one at 25 to 35 overlaps B and
// needs a third run to stay on top.
GuiDrawList::Run& GuiDrawList::RunFor(const Bounds& bounds)
{
  size_t checked = 0;
  for (size_t i = mRunCount; i-- > 0;)
  {
    Run& run = mRuns[i];
    if (run.mTexture == mTexture)
    {
      run.mPieces.push_back(bounds);
      return run;
    }
    checked += run.mPieces.size();
    // The limit is tested before the scan: later runs of 600 and 500 pieces total 1100, so the
    // second is not scanned and a new run starts.
    if (checked > kPiecesChecked || std::any_of(run.mPieces.begin(), run.mPieces.end(),
                                                [&](const Bounds& piece) { return piece.Overlaps(bounds); }))
      break;
  }
  if (mRunCount == mRuns.size())
    mRuns.emplace_back();
  Run& run = mRuns[mRunCount++];
  run.mTexture = mTexture;
  run.mPieces.assign(1, bounds);
  run.mVertices.clear();
  return run;
}

GuiDrawList::Bounds GuiDrawList::QuadBounds(std::span<const uint8_t> quads)
{
  Bounds bounds;
  for (size_t at = 0; at + sizeof(SpriteVertex) <= quads.size(); at += sizeof(SpriteVertex))
  {
    SpriteVertex vertex;
    std::memcpy(&vertex, quads.data() + at, sizeof(vertex));
    Bounds point{vertex.mX, vertex.mY, vertex.mX, vertex.mY};
    // The first vertex seeds the bounds; starting from the default zeros would stretch them to the
    // corner of the screen.
    if (at == 0)
      bounds = point;
    bounds.mLeft = std::min(bounds.mLeft, point.mLeft);
    bounds.mTop = std::min(bounds.mTop, point.mTop);
    bounds.mRight = std::max(bounds.mRight, point.mRight);
    bounds.mBottom = std::max(bounds.mBottom, point.mBottom);
  }
  return bounds;
}

// Touching edges do not overlap: neighbouring quads share them.
bool GuiDrawList::Bounds::Overlaps(const Bounds& other) const
{
  return mLeft < other.mRight && other.mLeft < mRight && mTop < other.mBottom && other.mTop < mBottom;
}
