#pragma once
// The interface's draws of one frame gathered into one batch. While the list is open, each
// widget's quads are copied into runs of one texture, and each run becomes one draw when the
// list closes, after one upload of the list's own buffers: a software renderer copies its whole
// pipeline state on every texture change, so hundreds of widgets drawing on their own cost more
// than the frame. Quads join an earlier run of their texture when no run after it overlaps them,
// so what overlaps still draws in the order it was given. Outside an open list widgets draw at
// once (the GuiTexture functions decide). Whoever changes the target, shader or blend state in
// the middle of the interface flushes the list first, so what was gathered so far draws with the
// state it was gathered under. Needs the renderer to open; main thread.

#include "Client/Render/VertexBufferPool.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class GfxTexture;
class SpriteBatch;

class GuiDrawList
{
public:
  GuiDrawList();
  ~GuiDrawList();
  GuiDrawList(const GuiDrawList&) = delete;
  GuiDrawList& operator=(const GuiDrawList&) = delete;

  // Starts gathering, when a renderer exists; a list is open until Close.
  void Open();
  // Uploads what was gathered (after what earlier flushes of the frame uploaded, which their
  // draws may still read) and draws it, one draw per run, with the device's shader and states
  // as they are; then stops gathering. 0, or the upload's negative result.
  int Close();
  // Draws what was gathered so far, as Close does, and goes on gathering.
  int Flush();
  // The open list, or null.
  static GuiDrawList* OpenList();

  // The texture view of the quads added next (null draws untextured).
  void SetTexture(GfxTexture* view);
  // Adds whole quads given as their vertex bytes (SpriteBatch::QuadBytesOf).
  void Add(std::span<const uint8_t> quads);

  // The draws issued, and the quads they drew, since the last Open.
  uint32_t LastDrawCount() const { return mLastDraws; }
  uint32_t LastQuadCount() const { return mLastQuads; }

private:
  struct Bounds
  {
    float mLeft = 0.0f;
    float mTop = 0.0f;
    float mRight = 0.0f;
    float mBottom = 0.0f;
    bool Overlaps(const Bounds& other) const;
  };
  struct Run
  {
    GfxTexture* mTexture = nullptr;
    // What each add put into the run covers.
    std::vector<Bounds> mPieces;
    std::vector<uint8_t> mVertices;
    uint32_t mFirstIndex = 0;
    uint32_t mIndexCount = 0;
  };

  static Bounds QuadBounds(std::span<const uint8_t> quads);
  // The run the quads join: an earlier one of the texture that nothing in a later run overlaps,
  // else a new one.
  Run& RunFor(const Bounds& bounds);
  // Uploads and draws the gathered runs, then forgets them.
  int DrawRuns();

  VertexBufferPool mPool;
  std::unique_ptr<SpriteBatch> mQuads;
  // Runs 0 .. mRunCount - 1 are this frame's; the rest keep their memory for the next frames.
  std::vector<Run> mRuns;
  size_t mRunCount = 0;
  GfxTexture* mTexture = nullptr;
  uint32_t mLastDraws = 0;
  uint32_t mLastQuads = 0;
};
