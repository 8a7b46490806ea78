#pragma once
// Boxes around the erosion tool's status text: the quads the tool lays a text out in with the
// test font (kept apart from the X11 headers, whose Font type clashes with the font's), and the
// pixels a picture shows.

#include <algorithm>
#include <filesystem>
#include <string_view>

struct Box
{
  float mLeft = 1e9f;
  float mTop = 1e9f;
  float mRight = -1e9f;
  float mBottom = -1e9f;
  bool Empty() const { return mRight < mLeft; }
  void Add(float x, float y)
  {
    mLeft = std::min(mLeft, x), mRight = std::max(mRight, x);
    mTop = std::min(mTop, y), mBottom = std::max(mBottom, y);
  }
};

// The union of the text's quads at the status line's place, (10, 10), with the test font
// (PluvaneHome's); empty when the font cannot be read. Writes below the scratch folder.
Box LaidOutBox(std::u16string_view text, const std::filesystem::path& scratch);
