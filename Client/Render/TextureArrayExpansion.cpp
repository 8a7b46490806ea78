#include "Client/Render/TextureArrayExpansion.h"

#include "Client/Threads/ThreadJob.h"
#include "Client/Threads/ThreadPool.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/World/DDSImage.h"

#include <atomic>
#include <deque>
#include <utility>
#include <vector>

// One decoded slice, ready to be loaded.
struct DecodedSlice
{
  uint32_t mSlice = 0;
  std::string mPath;
  std::vector<std::vector<uint8_t>> mLevels;
  bool mDecoded = false;
};

// What the jobs share with the expansion: the flag that stops them (read on the workers) and the
// slices they finished (main thread: a job hands its slice over in Finish).
struct TextureArrayExpansion::State
{
  std::atomic<bool> mCancelled{false};
  std::deque<DecodedSlice> mDecoded;
};

class TextureArrayExpansion::SliceJob : public ThreadJob
{
public:
  SliceJob(std::shared_ptr<State> state, DDSImage image, const TextureArray::Fit& fit, uint32_t width,
           uint32_t height, uint32_t slice, std::string path)
    : mState(std::move(state)), mImage(std::move(image)), mFit(fit), mWidth(width), mHeight(height)
  {
    mResult.mSlice = slice;
    mResult.mPath = std::move(path);
    // A slice takes a third of a second and more: the meshing of the chunks that arrive meanwhile
    // keeps its share of the pool.
    mLongJob = true;
  }

  void Execute(WorkerThread&) override
  {
    if (!mState->mCancelled)
      mResult.mDecoded = TextureArray::ExpandLevels(mImage, mFit, mWidth, mHeight, mResult.mLevels);
    mImage = DDSImage();
  }

  void Finish() override
  {
    if (!mState->mCancelled)
      mState->mDecoded.push_back(std::move(mResult));
  }

private:
  std::shared_ptr<State> mState;
  DDSImage mImage;
  TextureArray::Fit mFit;
  uint32_t mWidth;
  uint32_t mHeight;
  DecodedSlice mResult;
};

TextureArrayExpansion::TextureArrayExpansion() = default;

TextureArrayExpansion::~TextureArrayExpansion() { Cancel(); }

void TextureArrayExpansion::Begin(const TextureArray& compressed, bool srgb)
{
  Cancel();
  mWidth = compressed.mWidth;
  mHeight = compressed.mHeight;
  mArraySize = compressed.mArraySize;
  mSrgb = srgb;
  mState = std::make_shared<State>();
}

void TextureArrayExpansion::Queue(ThreadPool& pool, uint32_t slice, DDSImage image, const TextureArray::Fit& fit,
                                  std::string path)
{
  if (!mState)
    return;
  pool.QueueJob(std::make_unique<SliceJob>(mState, std::move(image), fit, mWidth, mHeight, slice, std::move(path)));
}

bool TextureArrayExpansion::Advance()
{
  if (!mState || mState->mDecoded.empty())
    return false;
  // Made once the first slice is decoded: a software renderer clears the whole array as it makes
  // it, a long step to add to the frame that loads the game.
  if (!mExpanded.GetView())
    if (int result = mExpanded.Create(mWidth, mHeight, mArraySize, mSrgb, false, true); result < 0)
    {
      LOG_ERROR("Could not make the expanded terrain textures (" + std::to_string(result) +
                "): the terrain keeps its compressed textures");
      Cancel();
      return false;
    }
  const auto begin = std::chrono::steady_clock::now();
  bool first = true;
  while (!mState->mDecoded.empty() && (first || std::chrono::steady_clock::now() - begin < kFrameBudget))
  {
    first = false;
    const DecodedSlice slice = std::move(mState->mDecoded.front());
    mState->mDecoded.pop_front();
    if (!slice.mDecoded)
      LOG_ERROR("Could not expand texture: " + slice.mPath + " (a level holds too few blocks)");
    if (!slice.mDecoded || mExpanded.LoadTexels(slice.mSlice, slice.mLevels, slice.mPath) < 0)
    {
      LOG_ERROR("The terrain keeps its compressed textures");
      Cancel();
      return false;
    }
    ++mLoaded;
  }
  return mLoaded == mArraySize;
}

TextureArray TextureArrayExpansion::Take()
{
  TextureArray expanded = std::move(mExpanded);
  Cancel();
  return expanded;
}

void TextureArrayExpansion::Cancel()
{
  if (mState)
    mState->mCancelled = true;
  mState.reset();
  mExpanded = TextureArray();
  mLoaded = 0;
}
