#include "PluvaneHome.h"
#include "StatusTextBox.h"
#include "Server/WorldMap/WorldMap.h"
#include "Support/OncePerBuild.h"
#include "Support/ServerTestWorld.h"
#include "Support/PrivateDisplay.h"
#include "Support/ProgramProcess.h"
#include "Support/WindowCapture.h"
#include "Support/StateWait.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;

class PluvaneProcess : public ProgramProcess
{
public:
  explicit PluvaneProcess(const std::filesystem::path& home)
    : ProgramProcess("Pluvane", home, {}, {"VOSTREL_HEADLESS=1"})
  {
  }
};

constexpr int kSize = PluvaneHome::kMapSize;
// A window wide enough for the whole status line; right of the map it shows nothing else.
const std::vector<std::pair<std::string, std::string>> kWideWindow = {{"ScreenWidth", "320"}};
constexpr int kTextBandHeight = 48;

// The top rows of the window right of the map preview: black but for the status text.
Picture TextBand(const Picture& window)
{
  Picture band;
  if (window.mWidth <= uint32_t(kSize) || window.mHeight < uint32_t(kTextBandHeight))
    return band;
  band.mWidth = window.mWidth - kSize;
  band.mHeight = kTextBandHeight;
  for (uint32_t y = 0; y < band.mHeight; ++y)
  {
    auto row = window.mRgba.begin() + (size_t(y) * window.mWidth + kSize) * 4;
    band.mRgba.insert(band.mRgba.end(), row, row + band.mWidth * 4);
  }
  return band;
}

// Where the text's pixels lie in a text band, in window pixels (edges exclusive on the right and
// bottom).
Box LitBox(const Picture& band)
{
  Box box;
  for (uint32_t y = 0; y < band.mHeight; ++y)
    for (uint32_t x = 0; x < band.mWidth; ++x)
    {
      const uint8_t* pixel = &band.mRgba[(size_t(y) * band.mWidth + x) * 4];
      if (std::max({pixel[0], pixel[1], pixel[2]}) > 96)
      {
        box.Add(float(x + kSize), float(y));
        box.Add(float(x + kSize + 1), float(y + 1));
      }
    }
  return box;
}

// The status line shows this text: its pixels end where its last glyph's quad ends (less the
// glyph's transparent margin) and lie within its quads' rows, and the band matches its reference.
void ExpectStatusText(const Picture& window, std::u16string_view text, const std::string& reference,
                      const PluvaneHome& home)
{
  Picture band = TextBand(window);
  ASSERT_FALSE(band.mRgba.empty()) << "window " << window.mWidth << " x " << window.mHeight;
  Box lit = LitBox(band);
  Box laidOut = LaidOutBox(text, home.Path());
  ASSERT_FALSE(laidOut.Empty());
  ASSERT_FALSE(lit.Empty()) << "no text right of the map";
  EXPECT_LE(lit.mRight, laidOut.mRight + 0.5f);
  EXPECT_GE(lit.mRight, laidOut.mRight - 4.0f);
  EXPECT_GE(lit.mTop, laidOut.mTop - 0.5f);
  EXPECT_LE(lit.mBottom, laidOut.mBottom + 0.5f);
  ExpectPictureMatches(band, reference, 24, 0.005);
}

// One float map the tool wrote: kSize x kSize values after the 128-byte header.
std::vector<float> ReadMap(const PluvaneHome& home, const std::string& name)
{
  std::string bytes = home.Read(name);
  std::vector<float> values;
  if (bytes.size() != 128 + size_t(kSize) * kSize * 4)
    return values;
  values.resize(size_t(kSize) * kSize);
  std::memcpy(values.data(), bytes.data() + 128, values.size() * 4);
  return values;
}

float At(const std::vector<float>& map, int x, int y)
{
  return map[size_t(y) * kSize + size_t(x)];
}

// The largest height difference between neighbours inside the border.
float SteepestSlope(const std::vector<float>& heights)
{
  float steepest = 0.0f;
  for (int y = 1; y < kSize - 2; ++y)
    for (int x = 1; x < kSize - 2; ++x)
      steepest = std::max({steepest, std::fabs(At(heights, x + 1, y) - At(heights, x, y)),
                           std::fabs(At(heights, x, y + 1) - At(heights, x, y))});
  return steepest;
}

// The mean of the texels whose centres lie between two distances from the map's centre.
float RingMean(const std::vector<float>& map, float from, float to)
{
  double sum = 0.0;
  int count = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
    {
      float distance = std::hypot(float(x) + 0.5f - kSize / 2.0f, float(y) + 0.5f - kSize / 2.0f);
      if (distance >= from && distance < to)
      {
        sum += At(map, x, y);
        ++count;
      }
    }
  return count ? float(sum / count) : 0.0f;
}

size_t Count(const std::string& text, const std::string& part)
{
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}
} // namespace

// A capture of a window that cannot be read (none found, or one that is gone) fails; the test goes
// on, and the program it started is stopped with it.
TEST(WindowCaptureTest, AWindowThatCannotBeReadGivesAnEmptyPicture)
{
  for (unsigned long window : {0ul, 0x7FFFFFF0ul})
    EXPECT_TRUE(CaptureWindow(window).mRgba.empty()) << window;
}

// One run of the tool on the cone, to its end and Escape, for the tests of its results. CTest
// runs each test in a process of its own: the first to come runs the tool and keeps what the
// tests read (the maps, the final frame, the log and how the run went) beside the test program
// for the others, until the tool, its shaders, its font or this program change.
class PluvaneConeRunTest : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    namespace fs = std::filesystem;
    sHome = std::make_unique<PluvaneHome>(kWideWindow);
    const fs::path kept = fs::path(VOSTREL_TEST_BINARY_DIR) / "pluvane-cone-run";
    const std::string key =
      OncePerBuild::ChangeTimes({fs::path(VOSTREL_BINARY_DIR) / "bin/Pluvane", fs::read_symlink("/proc/self/exe"),
                                 fs::path(VOSTREL_SOURCE_DIR) / "data/pluvane", PluvaneHome::FontFile()});
    const OncePerBuild run(kept, key, &Run);
    if (!run.Made())
      return;
    for (const char* name : kMaps)
      fs::copy_file(kept / name, sHome->Path() / name, fs::copy_options::overwrite_existing);
    ReadPng(kept / "final-frame.png", sFinalFrame);
    sLog = ProgramProcess::ReadFile((kept / "log.txt").string());
    std::ifstream outcome(kept / "outcome.txt");
    int exitCode = kNoExit;
    outcome >> sRunningAfterMaps >> sRewritten >> exitCode;
    sExitCode = exitCode == kNoExit ? std::nullopt : std::optional<int>(exitCode);
  }
  static void TearDownTestSuite() { sHome.reset(); }

  // Runs the tool in a home of its own on a display of its own, where the Escape key and the
  // captures meet its window alone, and keeps the results in the folder; false when it wrote no
  // maps.
  static bool Run(const std::filesystem::path& kept)
  {
    PrivateDisplay display;
    PluvaneHome home(kWideWindow);
    PluvaneProcess tool(home.Path());
    unsigned long window = tool.WaitForWindow();
    if (!tool.WaitForLog("Wrote heightmap.dds, sedimentmap.dds and watermap.dds", 180s))
    {
      sLog = tool.Log();
      return false;
    }
    auto written = std::filesystem::last_write_time(home.Path() / "heightmap.dds");
    // Later frames show the result and write nothing: the frame is read once the whole of the
    // closing text is drawn.
    const float doneRight = LaidOutBox(u"Done! press esc to quit", home.Path()).mRight;
    Picture finalFrame;
    auto until = std::chrono::steady_clock::now() + kStateWait;
    do
    {
      std::this_thread::sleep_for(50ms);
      finalFrame = CaptureWindow(window);
    } while (std::chrono::steady_clock::now() < until && LitBox(TextBand(finalFrame)).mRight < doneRight - 4.0f);
    const bool runningAfterMaps = tool.Running();
    const bool rewritten = std::filesystem::last_write_time(home.Path() / "heightmap.dds") != written;
    const std::optional<int> exitCode = tool.HoldKeyUntilExit("Escape");

    std::filesystem::create_directories(kept);
    for (const char* name : kMaps)
      std::filesystem::copy_file(home.Path() / name, kept / name);
    std::ofstream(kept / "log.txt") << tool.Log();
    std::ofstream(kept / "outcome.txt") << runningAfterMaps << " " << rewritten << " " << exitCode.value_or(kNoExit);
    return WritePng(kept / "final-frame.png", finalFrame);
  }

  static std::vector<float> Map(const std::string& name) { return ReadMap(*sHome, name); }

  static constexpr const char* kMaps[] = {"heightmap.dds", "sedimentmap.dds", "watermap.dds"};
  // An exit code no program gives: the tool did not end.
  static constexpr int kNoExit = -1;

  static inline std::unique_ptr<PluvaneHome> sHome;
  static inline std::string sLog;
  static inline Picture sFinalFrame;
  static inline std::optional<int> sExitCode;
  static inline bool sRunningAfterMaps = false;
  static inline bool sRewritten = false;
};

TEST_F(PluvaneConeRunTest, WritesSaneMapsOnceKeepsShowingThemAndEndsOnEscape)
{
  EXPECT_EQ(Count(sLog, "Wrote heightmap.dds, sedimentmap.dds and watermap.dds"), 1u) << sLog;
  EXPECT_TRUE(sRunningAfterMaps);
  EXPECT_FALSE(sRewritten);
  EXPECT_EQ(sExitCode, 0) << sLog;
  EXPECT_NE(sLog.find("Program end: "), std::string::npos);
  EXPECT_EQ(sLog.find("Error: "), std::string::npos) << sLog;

  // The eroded cone: finite, no negative water, heights within the cone's, gentler, wetter at
  // the foot than on the top.
  std::vector<float> heights = Map("heightmap.dds");
  std::vector<float> sediment = Map("sedimentmap.dds");
  std::vector<float> water = Map("watermap.dds");
  ASSERT_FALSE(heights.empty());
  ASSERT_FALSE(sediment.empty());
  ASSERT_FALSE(water.empty());
  for (const std::vector<float>* map : {&heights, &sediment, &water})
    EXPECT_TRUE(std::all_of(map->begin(), map->end(), [](float v) { return std::isfinite(v); }));
  EXPECT_TRUE(std::all_of(water.begin(), water.end(), [](float v) { return v >= 0.0f; }));
  const std::vector<float>& before = sHome->Inputs().mHeights;
  auto [low, high] = std::minmax_element(before.begin(), before.end());
  const float tolerance = 1e-4f;
  for (float height : heights)
  {
    EXPECT_GE(height, *low - tolerance);
    EXPECT_LE(height, *high + tolerance);
  }
  EXPECT_LT(SteepestSlope(heights), SteepestSlope(before));
  EXPECT_GT(RingMean(water, 27.0f, 31.0f), RingMean(water, 0.0f, 4.0f));
}

TEST_F(PluvaneConeRunTest, TheFinishedRunSaysSoInTheTopLeftCorner)
{
  ExpectStatusText(sFinalFrame, u"Done! press esc to quit", "PluvaneDoneText.png", *sHome);
}

TEST_F(PluvaneConeRunTest, TheServerBuildsAWorldFromTheToolsMaps)
{
  TempFolder server;
  // The content and region noise of the smallest test world, the tool's maps as it names them.
  ServerTestWorld::Write(server.Path());
  server.Write("Server.cfg", "Frame Time=10\nPort=0\n");
  const std::filesystem::path sources = server.Path() / WorldMap::kSourceFolder;
  for (const char* name : {"heightmap.dds", "SedimentMap.dds", "WaterMap.dds"})
    std::filesystem::remove(sources / name);
  for (const char* name : {"heightmap.dds", "sedimentmap.dds", "watermap.dds"})
    std::filesystem::copy_file(sHome->Path() / name, sources / name);
  // Map heights of 0.1 to 0.8 as 2 to 16 cells.
  ServerTestWorld::WriteText(sources / WorldMap::kSettingsName, TestWorld::SettingsText(64, 64, 1024, 4, 20.0f));
  ProgramProcess process("Server", server.Path());
  EXPECT_TRUE(process.WaitForLog("Generation Scripts Complete")) << process.Log();
  process.Signal(SIGINT);
  EXPECT_EQ(process.WaitForExit(), 0);
  EXPECT_EQ(process.Log().find("Could not load data source"), std::string::npos) << process.Log();
}

TEST(PluvaneProgramTest, ClosingTheWindowEndsTheRunShowingProcessingAndAMissingSeaLevelWarnsOnce)
{
  PrivateDisplay display; // no other window lies over the one captured
  PluvaneHome home(kWideWindow);
  std::string settings = home.Read("Pluvane.cfg");
  size_t line = settings.find("SeaLevel=");
  ASSERT_NE(line, std::string::npos);
  settings.erase(line, settings.find('\n', line) + 1 - line);
  home.Write("Pluvane.cfg", settings);
  PluvaneProcess tool(home.Path());
  ASSERT_TRUE(tool.WaitForLog("has no \"SeaLevel\"")) << tool.Log();
  unsigned long window = tool.WaitForWindow();
  ASSERT_NE(window, 0u) << tool.WindowsSeen() << tool.Log();
  // The first frames may not be on the display yet.
  Picture frame;
  auto until = std::chrono::steady_clock::now() + kStateWait;
  do
  {
    std::this_thread::sleep_for(50ms);
    frame = CaptureWindow(window);
  } while (std::chrono::steady_clock::now() < until && LitBox(TextBand(frame)).Empty());
  ASSERT_TRUE(tool.Running()) << tool.Log();
  tool.Signal(SIGTERM);
  EXPECT_EQ(tool.WaitForExit(), 0);
  std::string log = tool.Log();
  EXPECT_EQ(Count(log, "has no \"SeaLevel\""), 1u) << log;
  EXPECT_NE(log.find("Program end: "), std::string::npos);
  // Ended before the last step: no maps, and the frame was one of the run.
  EXPECT_FALSE(std::filesystem::exists(home.Path() / "heightmap.dds"));
  ExpectStatusText(frame, u"Processing", "PluvaneProcessingText.png", home);
}

namespace
{
struct BadStart
{
  const char* mName;
  std::function<void(PluvaneHome&)> mBreak;
  const char* mLogLine;
};

void SetKey(PluvaneHome& home, const std::string& key, const std::string& value)
{
  SettingsFile file;
  file.LoadSettings(home.File("Pluvane.cfg"));
  file.SetString(key, value);
  file.SaveSettings(home.File("Pluvane.cfg"));
}

const BadStart kBadStarts[] = {
  {"MissingSettings", [](PluvaneHome& h) { std::filesystem::remove(h.Path() / "Pluvane.cfg"); },
   "Could not open Pluvane.cfg"},
  {"MissingHeightmap", [](PluvaneHome& h) { std::filesystem::remove(h.Path() / "Data/Textures/InitialHeightmap.dds"); },
   "Could not load texture: Data\\Textures\\InitialHeightmap.dds"},
  {"DamagedNoise",
   [](PluvaneHome& h) { h.Write("Data/Textures/ErosionNoise.dds", h.Read("Data/Textures/ErosionNoise.dds").substr(0, 300)); },
   "Could not load texture: Data\\Textures\\ErosionNoise.dds"},
  {"WaterOfAnotherSize",
   [](PluvaneHome& h) {
     Pluvane::InputMaps small;
     small.MakeCone(32, 32, 0.5f, 0.1f);
     small.Write(h.File("Data/Textures/small/"));
     std::filesystem::copy_file(h.Path() / "Data/Textures/small/InitialWater.dds", h.Path() / "Data/Textures/InitialWater.dds",
                                std::filesystem::copy_options::overwrite_existing);
   },
   "Data\\Textures\\InitialWater.dds is 32 x 32"},
  {"ZeroWidth", [](PluvaneHome& h) { SetKey(h, "MapWidth", "0"); }, "\"MapWidth\" is 0, it must be 1 to "},
  {"HeightBeyondTheDevice", [](PluvaneHome& h) { SetKey(h, "MapHeight", "1000000"); },
   "\"MapHeight\" is 1000000, it must be 1 to "},
  {"MissingFont", [](PluvaneHome& h) { std::filesystem::remove(h.Path() / "Data/Fonts/mainfont.fnt"); },
   "Could not open font file: Data\\Fonts\\mainfont.fnt"},
  {"DamagedFont", [](PluvaneHome& h) { h.Write("Data/Fonts/mainfont.fnt", h.Read("Data/Fonts/mainfont.fnt").substr(0, 100)); },
   "Damaged font file: mainfont.fnt"},
  {"MissingShader", [](PluvaneHome& h) { std::filesystem::remove(h.Path() / "Data/Shaders/CA-Erosion.ps"); },
   "Failed to open vertex shader: Data\\Shaders\\CA-Erosion.ps"},
  {"BrokenShader", [](PluvaneHome& h) { h.Write("Data/Shaders/CA-Water.ps", "#version 450 core\nvoid CAWaterPixelShader() { x = 1; }\n"); },
   "Error compiling shader.CA-Water.ps"},
};

void PrintTo(const BadStart& start, std::ostream* out)
{
  *out << start.mName;
}

class PluvaneBadStartTest : public testing::TestWithParam<BadStart>
{
};
} // namespace

TEST_P(PluvaneBadStartTest, EndsWithTheLogLineAndTheFailureBoxAndANonZeroExit)
{
  PluvaneHome home;
  GetParam().mBreak(home);
  PluvaneProcess tool(home.Path());
  ASSERT_TRUE(tool.Started());
  EXPECT_EQ(tool.WaitForExit(), 1);
  EXPECT_NE(tool.Log().find(GetParam().mLogLine), std::string::npos) << tool.Log();
  EXPECT_NE(tool.Errors().find("Error: Program Initilization abnormaly terminated, See Pluvane.log for details"),
            std::string::npos)
    << tool.Errors();
  EXPECT_NE(tool.Log().find("Program end: "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(home.Path() / "heightmap.dds"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PluvaneBadStartTest, testing::ValuesIn(kBadStarts),
                         [](const testing::TestParamInfo<BadStart>& info) { return std::string(info.param.mName); });
