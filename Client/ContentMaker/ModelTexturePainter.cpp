/*
 * Paints each texture in a function of its own that returns a finished image, and PaintAll writes
 * them out one after another. Wood, Metal and Fur each start their own sequence with a fixed seed,
 * so changing one leaves the others' pixels as they were. Scaled gives them light and dark shades
 * of one base colour.
 */
#include "Client/ContentMaker/ModelTexturePainter.h"

#include "Client/ContentMaker/AvatarPalette.h"
#include "Client/ContentMaker/BgraImage.h"
#include "Client/ContentMaker/PaintSequence.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace
{
constexpr Colour kWood{0.55f, 0.38f, 0.2f, 1.0f};
constexpr Colour kSteel{0.5f, 0.52f, 0.55f, 1.0f};
constexpr Colour kFur{0.45f, 0.33f, 0.22f, 1.0f};
constexpr Colour kBrass{0.78f, 0.6f, 0.25f, 1.0f};

// The light factor may exceed 1 and the result is not clamped, so base colour times factor has to
// stay within 1. Alpha is set to 1, not scaled.
Colour Scaled(const Colour& colour, float light)
{
  return Colour{colour.mRed * light, colour.mGreen * light, colour.mBlue * light, 1.0f};
}

// Planks across the picture, each with its own shade, wavy grain and a dark gap below it.
BgraImage Wood()
{
  const int size = ModelTexturePainter::kSize;
  const int plank = size / ModelTexturePainter::kPlanks;
  BgraImage image(size, size);
  PaintSequence random(41u);
  for (int index = 0; index < ModelTexturePainter::kPlanks; ++index)
  {
    const float shade = 0.85f + 0.25f * random.Next();
    const float phase = random.Next() * 6.0f;
    for (int y = index * plank; y < (index + 1) * plank; ++y)
      for (int x = 0; x < size; ++x)
      {
        // The inner sine shifts the grain's phase slowly along x, which bends the lines; the
        // plank's own phase keeps neighbouring planks from matching.
        const float grain = 0.5f + 0.5f * std::sin(float(y) * 1.3f + std::sin(float(x) * 0.05f + phase) * 3.0f);
        // Planks are 32 rows high, so rows 30 and 31 of each are the dark gap.
        const float gap = y % plank >= plank - 2 ? 0.45f : 1.0f;
        image.Blend(x, y, Scaled(kWood, shade * (0.85f + 0.15f * grain) * gap));
      }
  }
  return image;
}

// Fine streaks along x: each row keeps its own brightness, slightly varied along it.
BgraImage Metal()
{
  const int size = ModelTexturePainter::kSize;
  BgraImage image(size, size);
  PaintSequence random(43u);
  for (int y = 0; y < size; ++y)
  {
    // One draw for the row and then one for each pixel: the row's factor makes the streak, the
    // pixel's varies it by only a few percent.
    const float row = 0.9f + 0.15f * random.Next();
    for (int x = 0; x < size; ++x)
      image.Blend(x, y, Scaled(kSteel, row * (0.96f + 0.04f * random.Next())));
  }
  return image;
}

// Short hairs of varied shade over a brown ground, darker towards the bottom of the picture.
BgraImage Fur()
{
  constexpr int kHairs = 1500;
  const int size = ModelTexturePainter::kSize;
  BgraImage image(size, size);
  image.Fill(0, 0, size, size, Scaled(kFur, 0.9f));
  PaintSequence random(47u);
  for (int hair = 0; hair < kHairs; ++hair)
  {
    const float x = random.Next() * float(size), y = random.Next() * float(size);
    // Draws of 0.5 at the middle row give 0.7 + 0.25 - 0.1 = 0.85.
    const float shade = 0.7f + 0.5f * random.Next() - 0.2f * y / float(size);
    image.Line(x, y, x + 2.0f * random.Next() - 1.0f, y + 3.0f + 3.0f * random.Next(), 1.0f, Scaled(kFur, shade));
  }
  return image;
}

// Brass, lighter along the middle as on a round casing.
BgraImage Brass()
{
  constexpr int kBrassSize = 32;
  BgraImage image(kBrassSize, kBrassSize);
  for (int y = 0; y < kBrassSize; ++y)
    for (int x = 0; x < kBrassSize; ++x)
    {
      // Maps pixel centres to -1 to 1 across the width, evenly about the middle: x = 0 gives -0.97
      // and a light of about 0.77, x = 16 gives 0.03 and about 1.1.
      const float across = (float(x) + 0.5f) / kBrassSize * 2.0f - 1.0f;
      image.Blend(x, y, Scaled(kBrass, 0.75f + 0.35f * (1.0f - across * across)));
    }
  return image;
}
// The default avatar's palette: its cells side by side.
BgraImage AvatarColours()
{
  // Cell n covers u from n / kColumns to (n + 1) / kColumns, so the order of kColours fixes where
  // a model finds each colour, and eCellCount must not exceed kColumns.
  const int cell = AvatarPalette::kCellPixels;
  BgraImage image(cell * AvatarPalette::kColumns, cell);
  for (int index = 0; index < AvatarPalette::eCellCount; ++index)
    image.Fill(index * cell, 0, cell, cell, AvatarPalette::kColours[index]);
  return image;
}

bool MakeFolders(const std::string& folder)
{
  for (const char* name : {"Bullet", "Models"})
  {
    std::error_code error;
    std::filesystem::create_directories(folder + name, error);
    // Tests the error code and not the return value, since create_directories also returns false
    // when the folder already exists.
    if (error)
    {
      std::fprintf(stderr, "Could not create %s%s: %s\n", folder.c_str(), name, error.message().c_str());
      return false;
    }
  }
  return true;
}
} // namespace

int ModelTexturePainter::PaintAll(const std::string& folder)
{
  // The chain stops at the first failure: the folders come first because the files go into them,
  // and files written before a failure stay on disk.
  const bool written = MakeFolders(folder) && Wood().WriteDDS(folder + "Models/Wood.dds") &&
                       Metal().WriteDDS(folder + "Models/Metal.dds") &&
                       AvatarColours().WriteDDS(folder + "Models/Settler.dds") && Fur().WriteDDS(folder + "Models/Fur.dds") &&
                       Brass().WriteDDS(folder + "Bullet/Brass.dds");
  return written ? 0 : -1;
}
