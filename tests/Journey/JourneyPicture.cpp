// The pictures scripts/play-journey takes of the game's window and compares with its references,
// through the tests' own X capture and picture comparison:
//   JourneyPicture capture <window> <out.png> [x,y,w,h ...]
//     writes what the window shows now, the masks painted over (a world that never stands still).
//   JourneyPicture still <window> <seconds> <out.png> [x,y,w,h ...]
//     waits until the window is painted and stands still outside the masked rectangles (window
//     pixels), then writes it with the masks painted over; exit 1 when it did not come to rest.
//   JourneyPicture changed <window> <seconds> <before.png> <share> [x,y,w,h ...]
//     waits until more than <share> of the pixels outside the masks differ from <before.png>;
//     exit 1 when they did not within the time, the last picture written beside it as
//     <before>-after.png.
//   JourneyPicture match <window> <seconds> <reference.png> <out.png> <channel tolerance> <share> [x,y,w,h ...]
//     waits until the window, the masks painted over, matches the reference as compare below
//     asks, and writes it; exit 1 (with the last picture written) when it did not within the time.
//   JourneyPicture compare <actual.png> <reference.png> <channel tolerance> <share>
//     exit 0 when at most <share> of the pixels differ from the reference by more than the
//     tolerance in a channel, 1 when more do, 2 when the reference is missing or of another size.
//     VOSTREL_UPDATE_REFERENCES=1 writes the picture over the reference instead.
// Each command prints one line that says what it found.
#include "Support/PictureCompare.h"
#include "Support/WindowCapture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
// "x,y,w,h" arguments from the given index on; false when one does not read as four numbers.
bool ReadMasks(int argc, char** argv, int first, std::vector<PictureRect>& masks)
{
  for (int i = first; i < argc; ++i)
  {
    PictureRect rect;
    char end = 0;
    if (std::sscanf(argv[i], "%u,%u,%u,%u%c", &rect.mX, &rect.mY, &rect.mWidth, &rect.mHeight, &end) != 4)
    {
      std::fprintf(stderr, "JourneyPicture: \"%s\" is no x,y,w,h rectangle\n", argv[i]);
      return false;
    }
    masks.push_back(rect);
  }
  return true;
}

bool SameSize(const Picture& a, const Picture& b)
{
  return a.mWidth == b.mWidth && a.mHeight == b.mHeight && a.mWidth > 0;
}

int Capture(unsigned long window, const std::string& out, const std::vector<PictureRect>& masks)
{
  const Picture picture = Masked(CaptureWindow(window), masks);
  if (picture.mWidth == 0 || !WritePng(out, picture))
  {
    std::printf("the window could not be read or %s not written\n", out.c_str());
    return 1;
  }
  std::printf("picture %s\n", out.c_str());
  return 0;
}

int Still(unsigned long window, std::chrono::seconds wait, const std::string& out,
          const std::vector<PictureRect>& masks)
{
  const auto until = std::chrono::steady_clock::now() + wait;
  const Picture picture = WaitForStillPicture(window, wait, masks);
  if (!WritePng(out, picture))
  {
    std::printf("the window could not be read or %s not written\n", out.c_str());
    return 1;
  }
  if (std::chrono::steady_clock::now() >= until)
  {
    std::printf("the window did not come to rest within %lld s; its last picture is %s\n",
                static_cast<long long>(wait.count()), out.c_str());
    return 1;
  }
  std::printf("still picture %s\n", out.c_str());
  return 0;
}

int Changed(unsigned long window, std::chrono::seconds wait, const std::string& beforePath, double share,
            const std::vector<PictureRect>& masks)
{
  Picture before;
  if (!ReadPng(beforePath, before))
  {
    std::printf("no picture %s\n", beforePath.c_str());
    return 2;
  }
  before = Masked(before, masks);
  const auto until = std::chrono::steady_clock::now() + wait;
  double different = 0.0;
  Picture now;
  do
  {
    now = Masked(CaptureWindow(window), masks);
    different = SameSize(now, before) ? DifferentShare(now, before, 24) : 0.0;
    if (different > share)
    {
      std::printf("%.1f%% of the pixels changed\n", different * 100);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  } while (std::chrono::steady_clock::now() < until);
  const std::filesystem::path path(beforePath);
  const std::string after = (path.parent_path() / (path.stem().string() + "-after.png")).string();
  std::printf("only %.1f%% of the pixels changed within %lld s (more than %.1f%% expected); the last picture is %s\n",
              different * 100, static_cast<long long>(wait.count()), share * 100,
              now.mWidth > 0 && WritePng(after, now) ? after.c_str() : "unreadable");
  return 1;
}

int Match(unsigned long window, std::chrono::seconds wait, const std::string& referencePath, const std::string& out,
          int tolerance, double share, const std::vector<PictureRect>& masks)
{
  Picture expected;
  if (!ReadPng(referencePath, expected))
  {
    std::printf("no reference picture %s\n", referencePath.c_str());
    return 2;
  }
  const PictureMatch match = WaitForMatch(window, expected, tolerance, share, masks, wait);
  WritePng(out, match.mPicture);
  std::printf("%.2f%% of the pixels of %s differ from %s by more than %d (%.2f%% allowed)\n",
              match.mDifferentShare * 100, out.c_str(), referencePath.c_str(), tolerance, share * 100);
  return match.mReached ? 0 : 1;
}

int Compare(const std::string& actualPath, const std::string& referencePath, int tolerance, double share)
{
  Picture actual;
  if (!ReadPng(actualPath, actual))
  {
    std::printf("no picture %s\n", actualPath.c_str());
    return 2;
  }
  if (UpdatingReferences())
  {
    const bool written = WritePng(referencePath, actual);
    std::printf("%s %s\n", written ? "wrote" : "could not write", referencePath.c_str());
    return written ? 0 : 2;
  }
  Picture expected;
  if (!ReadPng(referencePath, expected) || !SameSize(actual, expected))
  {
    std::printf("no reference picture of %ux%u at %s\n", actual.mWidth, actual.mHeight, referencePath.c_str());
    return 2;
  }
  const double different = DifferentShare(actual, expected, tolerance);
  std::printf("%.2f%% of the pixels differ from %s by more than %d (%.2f%% allowed)\n", different * 100,
              referencePath.c_str(), tolerance, share * 100);
  return different <= share ? 0 : 1;
}

int Usage()
{
  std::fprintf(stderr, "usage: JourneyPicture capture <window> <out.png> [x,y,w,h ...]\n"
                       "       JourneyPicture still <window> <seconds> <out.png> [x,y,w,h ...]\n"
                       "       JourneyPicture changed <window> <seconds> <before.png> <share> [x,y,w,h ...]\n"
                       "       JourneyPicture match <window> <seconds> <reference.png> <out.png> <channel tolerance> "
                       "<share> [x,y,w,h ...]\n"
                       "       JourneyPicture compare <actual.png> <reference.png> <channel tolerance> <share>\n");
  return 2;
}
} // namespace

int main(int argc, char** argv)
{
  const std::string command = argc > 1 ? argv[1] : "";
  std::vector<PictureRect> masks;
  try
  {
    if (command == "capture" && argc >= 4 && ReadMasks(argc, argv, 4, masks))
      return Capture(std::stoul(argv[2]), argv[3], masks);
    if (command == "still" && argc >= 5 && ReadMasks(argc, argv, 5, masks))
      return Still(std::stoul(argv[2]), std::chrono::seconds(std::stoi(argv[3])), argv[4], masks);
    if (command == "changed" && argc >= 6 && ReadMasks(argc, argv, 6, masks))
      return Changed(std::stoul(argv[2]), std::chrono::seconds(std::stoi(argv[3])), argv[4], std::stod(argv[5]),
                     masks);
    if (command == "match" && argc >= 8 && ReadMasks(argc, argv, 8, masks))
      return Match(std::stoul(argv[2]), std::chrono::seconds(std::stoi(argv[3])), argv[4], argv[5], std::stoi(argv[6]),
                   std::stod(argv[7]), masks);
    if (command == "compare" && argc == 6)
      return Compare(argv[2], argv[3], std::stoi(argv[4]), std::stod(argv[5]));
  }
  catch (const std::exception&)
  {
    // A window id, time, share or tolerance that is no number.
  }
  return Usage();
}
