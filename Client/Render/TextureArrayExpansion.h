#pragma once
// Expands a BC1 texture array to 8-bit RGBA without a long frame, for a software renderer that
// would decode the blocks at every texture tap. Each slice's file is decoded by a job on the
// worker pool while the frames go on drawing with the compressed array; once a frame the slices
// decoded so far go into the expanded array, a few milliseconds' worth; once every slice is in,
// the expanded array is whole and takes the compressed one's place (Take).
//
// Cancel (and the destructor) drops the work: jobs still queued decode nothing, a job decoding
// finishes into memory only it and the dropped state hold, and nothing reaches the array after.
// Main thread.

#include "Client/Render/TextureArray.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

struct DDSImage;
class ThreadPool;

class TextureArrayExpansion
{
public:
  // The time a frame spends loading decoded slices into the expanded array (at least one slice).
  static constexpr std::chrono::milliseconds kFrameBudget{4};

  TextureArrayExpansion();
  ~TextureArrayExpansion();
  TextureArrayExpansion(const TextureArrayExpansion&) = delete;
  TextureArrayExpansion& operator=(const TextureArrayExpansion&) = delete;

  // Drops any earlier expansion and starts one for an array the size of `compressed` (sRGB as
  // it is). The expanded array is made once the first slice is decoded.
  void Begin(const TextureArray& compressed, bool srgb);
  // Queues the decoding of one slice's file, whose levels `fit` fitted the compressed array.
  void Queue(ThreadPool& pool, uint32_t slice, DDSImage image, const TextureArray::Fit& fit, std::string path);
  // Once a frame: loads the slices decoded so far into the expanded array, for up to the budget.
  // True when every slice is in; an array that cannot be made, or a slice that cannot be decoded
  // or loaded, ends the expansion with a log line (the compressed array stays).
  bool Advance();
  // The whole expanded array; the expansion is idle afterwards.
  TextureArray Take();
  void Cancel();

  bool Running() const { return mState != nullptr; }
  uint32_t SlicesLoaded() const { return mLoaded; }

private:
  struct State;
  class SliceJob;

  std::shared_ptr<State> mState;
  TextureArray mExpanded;
  uint32_t mWidth = 0;
  uint32_t mHeight = 0;
  uint32_t mArraySize = 0;
  bool mSrgb = false;
  uint32_t mLoaded = 0;
};
