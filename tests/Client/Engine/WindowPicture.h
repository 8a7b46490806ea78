#pragma once
// Pictures of a game window on the glass, compared with a reference: the frame read back with
// everything around the window's region masked, once that region has settled. The world behind
// the glass keeps moving (clouds, the player's own body), so the whole frame is never still; the
// window's region settles once its text and trees are drawn, and what the glass lets through of
// the world differs little.

#include "Support/PictureCompare.h"
#include "Support/SinglePlayerHarness.h"
#include "Support/StateWait.h"

#include "Client/Gui/GuiBase.h"
#include "Client/Render/RenderDevice.h"
#include "Platform/Gfx/GfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace WindowPicture
{
// A pixel differs from the reference by more than this in a channel...
constexpr int kChannelTolerance = 24;
// ...in at most this share of the picture (the world through the glass, text edges).
constexpr double kDifferentShare = 0.03;

// The last frame drawn, everything outside the GUI rectangle (GUI units, 1920 by 1080) black.
inline Picture WindowRegion(GuiVector from, GuiVector to)
{
  Picture picture;
  EXPECT_EQ(gDevice->ReadPixels(*gDevice->BackBuffer(), picture.mRgba, picture.mWidth, picture.mHeight), 0);
  const uint32_t left = uint32_t(picture.mWidth * from.mX / 1920), right = uint32_t(picture.mWidth * to.mX / 1920);
  const uint32_t top = uint32_t(picture.mHeight * from.mY / 1080), bottom = uint32_t(picture.mHeight * to.mY / 1080);
  return Masked(picture, {{0, 0, picture.mWidth, top},
                          {0, bottom, picture.mWidth, picture.mHeight - bottom},
                          {0, top, left, bottom - top},
                          {right, top, picture.mWidth - right, bottom - top}});
}

// Frames until the window's region differs from the frame before in no more than a tenth of the
// allowed share, then compares that region with the reference.
inline void ExpectSettledWindow(SinglePlayerHarness& game, const std::string& reference, GuiVector from, GuiVector to)
{
  Picture before;
  Picture now;
  const bool settled = game.RunUntil(
    [&] {
      now = WindowRegion(from, to);
      const bool same = !before.mRgba.empty() && DifferentShare(now, before, kChannelTolerance) <= kDifferentShare / 10;
      before = now;
      return same;
    },
    kStateWait);
  EXPECT_TRUE(settled) << "the window's region did not settle";
  ExpectPictureMatches(now, reference, kChannelTolerance, kDifferentShare);
}
} // namespace WindowPicture
