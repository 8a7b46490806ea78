#pragma once
// What a window of the test's X display shows, read back from the X server as a Picture (rows from
// the top). Tests that use it link X11.

#include "Support/PictureCompare.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// While a capture reads the display, an X error (no window 0, a window that is gone or partly off
// the screen) fails the read instead of ending the test program, as Xlib's own handler would: a
// test that ends that way leaves the program it started running.
class XErrorsFailReads
{
public:
  XErrorsFailReads() : mPrevious(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {}
  ~XErrorsFailReads() { XSetErrorHandler(mPrevious); }
  XErrorsFailReads(const XErrorsFailReads&) = delete;
  XErrorsFailReads& operator=(const XErrorsFailReads&) = delete;

private:
  XErrorHandler mPrevious;
};

// The window's contents; an empty picture when the display or the window cannot be read.
inline Picture CaptureWindow(unsigned long window)
{
  Picture picture;
  if (window == 0)
    return picture;
  XErrorsFailReads errorsFailReads;
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display)
    return picture;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display.get(), window, &attributes))
    return picture;
  XImage* image = XGetImage(display.get(), window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                            AllPlanes, ZPixmap);
  if (image == nullptr)
    return picture;
  picture.mWidth = uint32_t(attributes.width);
  picture.mHeight = uint32_t(attributes.height);
  picture.mRgba.reserve(size_t(picture.mWidth) * picture.mHeight * 4);
  for (int y = 0; y < attributes.height; ++y)
    for (int x = 0; x < attributes.width; ++x)
    {
      unsigned long pixel = XGetPixel(image, x, y);
      picture.mRgba.insert(picture.mRgba.end(), {uint8_t((pixel & image->red_mask) >> 16),
                                                 uint8_t((pixel & image->green_mask) >> 8),
                                                 uint8_t(pixel & image->blue_mask), 255});
    }
  XDestroyImage(image);
  return picture;
}

// True when the picture shows more than the two colours of an unpainted window (the display's
// black and white weave) or of a cleared one.
inline bool IsPainted(const Picture& picture)
{
  std::vector<uint32_t> seen;
  for (size_t i = 0; i + 3 < picture.mRgba.size() && seen.size() < 3; i += 4)
  {
    uint32_t colour = uint32_t(picture.mRgba[i]) << 16 | uint32_t(picture.mRgba[i + 1]) << 8 | picture.mRgba[i + 2];
    if (std::find(seen.begin(), seen.end(), colour) == seen.end())
      seen.push_back(colour);
  }
  return seen.size() > 2;
}

// The window's picture once it is painted and stands still: three captures half a second apart
// alike (whatever slides or fades has come to rest), outside the masked rectangles (see Masked),
// which the picture returned has painted over. The last capture when the wait runs out.
inline Picture WaitForStillPicture(unsigned long window, std::chrono::milliseconds wait,
                                   const std::vector<PictureRect>& mask = {})
{
  auto until = std::chrono::steady_clock::now() + wait;
  Picture last = Masked(CaptureWindow(window), mask);
  int alike = 0;
  while (alike < 2 && std::chrono::steady_clock::now() < until)
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Picture next = Masked(CaptureWindow(window), mask);
    alike = IsPainted(next) && next.mRgba == last.mRgba ? alike + 1 : 0;
    last = std::move(next);
  }
  return last;
}

// Until the window, the masked rectangles painted over, matches the expected picture (at most
// `share` of its pixels differ by more than `channelTolerance` in a channel) or, with `matching`
// false, no longer does: for a panel drawn over a world that never stands still, whether it shows
// or has gone. The last capture, with the share it differs by, when the wait runs out.
struct PictureMatch
{
  Picture mPicture;
  double mDifferentShare = 1.0;
  bool mReached = false;
};

inline PictureMatch WaitForMatch(unsigned long window, const Picture& expected, int channelTolerance, double share,
                                 const std::vector<PictureRect>& mask, std::chrono::milliseconds wait,
                                 bool matching = true)
{
  const auto until = std::chrono::steady_clock::now() + wait;
  PictureMatch match;
  while (true)
  {
    match.mPicture = Masked(CaptureWindow(window), mask);
    const bool sameSize = match.mPicture.mWidth == expected.mWidth && match.mPicture.mHeight == expected.mHeight;
    match.mDifferentShare = sameSize ? DifferentShare(match.mPicture, expected, channelTolerance) : 1.0;
    match.mReached = (match.mDifferentShare <= share) == matching;
    if (match.mReached || std::chrono::steady_clock::now() >= until)
      return match;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}
