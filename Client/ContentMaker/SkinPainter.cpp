#include "Client/ContentMaker/SkinPainter.h"

#include "Client/ContentMaker/BgraImage.h"
#include "Client/ContentMaker/HudIconPainter.h"
#include "Client/ContentMaker/RadarIconPainter.h"

#include <cstdio>
#include <functional>
#include <vector>

namespace
{
const Colour kClear{0, 0, 0, 0};
const Colour kWhite{1, 1, 1, 1};
const Colour kInk{0.93f, 0.95f, 1.0f, 1.0f};
const Colour kFaceTop{0.36f, 0.42f, 0.52f, 1.0f};
const Colour kFaceBottom{0.17f, 0.2f, 0.27f, 1.0f};
const Colour kLight{0.7f, 0.76f, 0.86f, 1.0f};
const Colour kDark{0.05f, 0.06f, 0.09f, 1.0f};
const Colour kWell{0.06f, 0.07f, 0.1f, 0.9f};
const Colour kAccent{0.95f, 0.72f, 0.2f, 1.0f};

Colour Scaled(const Colour& c, float factor)
{
  return {c.mRed * factor, c.mGreen * factor, c.mBlue * factor, c.mAlpha};
}

// A raised panel with rounded corners cut off by one pixel.
void Panel(BgraImage& image, int x, int y, int width, int height, float brightness, bool pressed)
{
  Colour top = Scaled(pressed ? kFaceBottom : kFaceTop, brightness);
  Colour bottom = Scaled(pressed ? kFaceTop : kFaceBottom, brightness);
  image.VerticalGradient(x + 1, y + 1, width - 2, height - 2, top, bottom);
  image.Bevel(x + 1, y + 1, width - 2, height - 2, pressed ? kDark : Scaled(kLight, brightness), pressed ? kLight : kDark);
  image.Fill(x + 2, y, width - 4, 1, kDark);
  image.Fill(x + 2, y + height - 1, width - 4, 1, kDark);
  image.Fill(x, y + 2, 1, height - 4, kDark);
  image.Fill(x + width - 1, y + 2, 1, height - 4, kDark);
}

// A sunken field.
void Well(BgraImage& image, int x, int y, int width, int height)
{
  image.Fill(x, y, width, height, kWell);
  image.Bevel(x, y, width, height, kDark, kLight);
}

BgraImage Button(float brightness, bool pressed)
{
  BgraImage image(128, 36);
  Panel(image, 0, 0, 128, 36, brightness, pressed);
  return image;
}

BgraImage CheckBox()
{
  BgraImage image(64, 32);
  for (int half = 0; half < 2; ++half)
  {
    Well(image, half * 32 + 3, 3, 26, 26);
    if (half == 1)
    {
      image.Line(38.5f, 16.5f, 44.0f, 23.0f, 3.5f, kAccent);
      image.Line(44.0f, 23.0f, 54.5f, 9.0f, 3.5f, kAccent);
    }
  }
  return image;
}

BgraImage Slider()
{
  BgraImage image(128, 32);
  Well(image, 7, 13, 97, 7);                 // caps and track, columns 7 to 103
  image.Fill(9, 15, 93, 3, Scaled(kAccent, 0.5f));
  Panel(image, 107, 4, 15, 24, 1.1f, false); // knob, columns 107 to 121
  image.Fill(113, 10, 3, 12, kLight);
  return image;
}

BgraImage ScrollBar()
{
  BgraImage image(64, 64);
  Well(image, 8, 0, 22, 64);                 // track strip, columns 8 to 29
  Panel(image, 39, 0, 19, 17, 1.0f, false);  // arrow cell, columns 39 to 57, rows 0 to 16
  image.Triangle(42.5f, 12.5f, 54.5f, 12.5f, 48.5f, 4.0f, kInk);
  Panel(image, 40, 20, 19, 36, 1.15f, false); // thumb: cap rows 20 to 30, middle 30 to 50
  image.Fill(42, 30, 15, 20, Scaled(kFaceTop, 1.15f));
  return image;
}

BgraImage Border()
{
  BgraImage image(64, 64);
  for (int ring = 0; ring < 6; ++ring)
  {
    float shade = ring == 0 || ring == 5 ? 0.2f : 0.55f + 0.08f * float(ring);
    Colour c = Scaled(kLight, shade);
    image.Fill(ring + 4, ring + 4, 56 - 2 * ring, 1, c);
    image.Fill(ring + 4, 59 - ring, 56 - 2 * ring, 1, c);
    image.Fill(ring + 4, ring + 4, 1, 56 - 2 * ring, c);
    image.Fill(59 - ring, ring + 4, 1, 56 - 2 * ring, c);
  }
  for (int corner = 0; corner < 4; ++corner)
    image.Ring(corner % 2 ? 55.5f : 8.5f, corner / 2 ? 55.5f : 8.5f, 0.0f, 3.0f, kAccent);
  return image;
}

BgraImage EditBox()
{
  BgraImage image(128, 37);
  Well(image, 0, 0, 128, 37);
  image.Fill(1, 1, 126, 2, Scaled(kWell, 0.5f));
  return image;
}

BgraImage Solid(int size, const Colour& colour)
{
  BgraImage image(size, size);
  image.Fill(0, 0, size, size, colour);
  return image;
}

// The closed box is drawn 64 units tall from 16 above the 32-unit box: the box fills the middle
// half, clear above and below so the label over it shows.
BgraImage DropList()
{
  BgraImage image(128, 64);
  Panel(image, 0, 16, 128, 32, 0.9f, false);
  image.Triangle(113.0f, 28.0f, 123.0f, 28.0f, 118.0f, 36.0f, kInk);
  return image;
}

BgraImage NinePiece(bool mask)
{
  BgraImage image(64, 64);
  if (mask)
    image.Fill(2, 2, 60, 60, kWhite);
  else
  {
    // The tinted mask shows through the middle.
    image.Fill(0, 0, 64, 64, Colour{0.06f, 0.07f, 0.1f, 0.3f});
    image.Bevel(0, 0, 64, 64, kLight, kDark);
  }
  return image;
}

// The panel of the message box and the amount prompt.
BgraImage DialogPanel()
{
  BgraImage image(256, 128);
  image.VerticalGradient(0, 0, 256, 128, Colour{0.16f, 0.2f, 0.28f, 0.96f}, Colour{0.07f, 0.08f, 0.12f, 0.96f});
  image.Bevel(0, 0, 256, 128, kLight, kDark);
  return image;
}

// Tabs fill the top 30 rows and leave the rest clear, so a second row of tabs 35 units lower
// shows through. The outline's columns are cut into pieces by the tab row: the baseline at both
// ends (columns 0 to 12 and 51 to 64), the raised selected tab's sides (16 to 26 and 41 to 51)
// and its top (26 to 39).
BgraImage Tab(float brightness, bool outline)
{
  BgraImage image(64, 64);
  if (outline)
  {
    image.Fill(0, 42, 19, 2, kLight);
    image.Fill(48, 42, 16, 2, kLight);
    image.Fill(18, 12, 2, 32, kLight);
    image.Fill(18, 12, 32, 2, kLight);
    image.Fill(48, 12, 2, 32, kDark);
  }
  else
    image.VerticalGradient(0, 0, 64, 30, Scaled(kFaceTop, brightness), Scaled(kFaceBottom, brightness));
  return image;
}

BgraImage TreeList()
{
  BgraImage image(32, 64);
  image.Triangle(8.0f, 12.0f, 24.0f, 12.0f, 16.0f, 22.0f, kInk);  // expanded: pointing down
  image.Triangle(11.0f, 40.0f, 11.0f, 56.0f, 21.0f, 48.0f, kInk); // collapsed: pointing right
  return image;
}

BgraImage Crosshair()
{
  BgraImage image(64, 64);
  const Colour shadow{0, 0, 0, 0.6f};
  for (int pass = 0; pass < 2; ++pass)
  {
    const Colour& c = pass == 0 ? shadow : kWhite;
    float t = pass == 0 ? 4.0f : 2.0f;
    image.Line(32, 12, 32, 25, t, c);
    image.Line(32, 39, 32, 52, t, c);
    image.Line(12, 32, 25, 32, t, c);
    image.Line(39, 32, 52, 32, t, c);
    image.Ring(32, 32, 0, pass == 0 ? 2.5f : 1.5f, c);
  }
  return image;
}

BgraImage Glass()
{
  BgraImage image(256, 256);
  image.VerticalGradient(0, 0, 256, 256, Colour{0.2f, 0.26f, 0.36f, 0.55f}, Colour{0.08f, 0.1f, 0.15f, 0.7f});
  image.Bevel(0, 0, 256, 256, kLight, kDark);
  return image;
}

BgraImage Bottom()
{
  BgraImage image(1024, 64);
  image.VerticalGradient(0, 0, image.Width(), 64, Colour{0.15f, 0.18f, 0.25f, 0.8f}, Colour{0.05f, 0.06f, 0.08f, 0.9f});
  image.Fill(0, 0, image.Width(), 2, kLight);
  return image;
}

// The bar of a game: the glass stretches the texture's u from 0.1304 to 0.8359 and all of its v
// over 215 to 1655 and 840 to 1096 in GUI units, so at 1024 x 128 a texel is two units each way.
// The bar itself starts at y 1016; above it only the housing of the radar (centre (323, 988), 176
// across) is drawn, so the console lines show, and the bar's face lets the HUD lines written across
// it show through.
BgraImage BottomRadar()
{
  constexpr int kWidth = 1024;
  constexpr int kHeight = 128;
  constexpr float kLeftU = 0.13037109375f;
  constexpr float kRightU = 0.8359375f;
  const auto texelX = [](float x) { return (kLeftU + (x - 215.0f) / 1440.0f * (kRightU - kLeftU)) * float(kWidth); };
  const auto texelY = [](float y) { return (y - 840.0f) / 256.0f * float(kHeight); };
  BgraImage image(kWidth, kHeight);
  const int barTop = int(texelY(1016.0f));
  image.VerticalGradient(0, barTop, kWidth, kHeight - barTop, Colour{0.15f, 0.18f, 0.25f, 0.35f},
                         Colour{0.05f, 0.06f, 0.08f, 0.55f});
  image.Fill(0, barTop, kWidth, 1, kLight);
  const float radius = 88.0f / 2.0f + 3.0f;
  image.Ring(texelX(323.0f), texelY(988.0f), 0.0f, radius, kWell);
  image.Ring(texelX(323.0f), texelY(988.0f), radius - 1.5f, radius, kLight);
  return image;
}

BgraImage DividerLine()
{
  BgraImage image(256, 8);
  for (int x = 0; x < 256; ++x)
  {
    float fade = 1.0f - std::abs(float(x) - 127.5f) / 128.0f;
    image.Blend(x, 3, kLight, fade);
    image.Blend(x, 4, kDark, fade);
  }
  return image;
}

BgraImage Bar(const Colour& colour, bool background)
{
  BgraImage image(512, 32);
  if (background)
  {
    image.Fill(0, 0, 512, 32, kWell);
    image.Bevel(0, 0, 512, 32, kDark, kLight);
  }
  else
    image.VerticalGradient(2, 2, 508, 28, Scaled(colour, 1.2f), Scaled(colour, 0.6f));
  return image;
}

struct Skin
{
  const char* mName;
  std::function<BgraImage()> mPaint;
};
} // namespace

int SkinPainter::PaintAll(const std::string& folder)
{
  const std::vector<Skin> skins = {
    {"button", [] { return Button(1.0f, false); }},
    {"buttonHover", [] { return Button(1.35f, false); }},
    {"buttonDown", [] { return Button(0.9f, true); }},
    {"checkbox", CheckBox},
    {"Slider", Slider},
    {"scrollbar", ScrollBar},
    {"border", Border},
    {"Editbox", EditBox},
    {"White", [] { return Solid(4, kWhite); }},
    {"DropList", DropList},
    {"DropListBox", [] { return NinePiece(false); }},
    {"DropListBoxMask", [] { return NinePiece(true); }},
    {"Tabs Outline", [] { return Tab(1.0f, true); }},
    {"Tabs Background", [] { return Tab(1.0f, false); }},
    {"Tabs Background Hover", [] { return Tab(1.3f, false); }},
    {"TreeList", TreeList},
    {"Crosshair", Crosshair},
    {"Gui Glass Bare", Glass},
    {"Gui Bottom", Bottom},
    {"Gui Bottom Radar", BottomRadar},
    {"DividerLine", DividerLine},
    {"ui_browser", DialogPanel},
    {"HealthbarBackground", [] { return Bar(kClear, true); }},
    {"healthbar", [] { return Bar(Colour{0.3f, 0.55f, 0.85f, 1.0f}, false); }},
    {"healthbarRed", [] { return Bar(Colour{0.8f, 0.15f, 0.12f, 1.0f}, false); }},
    {"healthbarGreen", [] { return Bar(Colour{0.25f, 0.7f, 0.2f, 1.0f}, false); }},
    {"healthbarYellow", [] { return Bar(Colour{0.85f, 0.75f, 0.15f, 1.0f}, false); }},
    {"CompassCenter", RadarIconPainter::CompassCenter},
    {"CompassRing", RadarIconPainter::CompassRing},
    {"pulse", RadarIconPainter::Pulse},
    {"RadarMark", RadarIconPainter::Mark},
    {"Scope", HudIconPainter::Scope},
    {"Health Icon", HudIconPainter::HealthIcon},
    {"Food Energy Icon", HudIconPainter::FoodIcon},
  };
  for (const Skin& skin : skins)
    if (!skin.mPaint().WriteDDS(folder + skin.mName + ".dds"))
    {
      std::fprintf(stderr, "Could not write the skin %s in %s\n", skin.mName, folder.c_str());
      return -1;
    }
  return 0;
}
