#pragma once
// The images of an icon (".ico") or cursor (".cur") file as the desktop's icon format lays them
// out: a directory of entries, each a 32-bit uncompressed bitmap (an info header of 40 bytes, the
// colour rows bottom-up in BGRA, then a 1-bit mask that the alpha channel makes redundant); a
// cursor's entries carry the pointing pixel. Other bit depths and compressed entries are refused:
// the game's own content uses none.

#include <cstdint>
#include <string>
#include <vector>

struct CursorImage
{
  int mWidth = 0;
  int mHeight = 0;
  int mHotX = 0; // cursors only
  int mHotY = 0;
  std::vector<uint8_t> mRgba; // rows from the top
};

class CursorFile
{
public:
  enum Kind : uint16_t
  {
    eIcon = 1,
    eCursor = 2,
  };
  static constexpr size_t kLargestFile = size_t(1) << 20;
  static constexpr uint16_t kMostImages = 16;

  // The file's images in directory order; false, with the reason, when the bytes are no file of
  // that kind or an entry is damaged or of another format.
  static bool Read(const std::vector<uint8_t>& bytes, Kind kind, std::vector<CursorImage>& images, std::string& reason);
  // Reads the file at the path (at most kLargestFile bytes) and returns its largest image; false,
  // with the reason, when it cannot be read or holds none.
  static bool LoadLargest(const std::string& path, Kind kind, CursorImage& image, std::string& reason);
};
