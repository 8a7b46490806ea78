#include "Support/ClientHome.h"
#include "Support/PictureCompare.h"
#include "Support/ClientProcess.h"
#include "Support/PrivateDisplay.h"
#include "Support/ProcessWindow.h"
#include "Support/WindowCapture.h"
#include "Support/StateWait.h"

#include <chrono>
#include <functional>
#include <csignal>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

namespace
{
constexpr auto kWindowWait = kStateWait;

ClientHome HomeOfSize(int width, int height)
{
  return ClientHome({{"Screen Width", std::to_string(width)}, {"Screen Height", std::to_string(height)}});
}

// The width and height of the window's largest icon (_NET_WM_ICON: width, height, then the
// pixels, for each size); 0 x 0 when it has none.
std::pair<uint32_t, uint32_t> LargestIcon(uint32_t window)
{
  xcb_connection_t* c = TestDisplay();
  constexpr std::string_view kName = "_NET_WM_ICON";
  auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, kName.size(), kName.data()), nullptr);
  if (atom == nullptr)
    return {0, 0};
  auto* property = xcb_get_property_reply(
    c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1 << 20), nullptr);
  std::free(atom);
  std::pair<uint32_t, uint32_t> largest{0, 0};
  if (property != nullptr && property->format == 32)
  {
    const uint32_t* values = static_cast<const uint32_t*>(xcb_get_property_value(property));
    const size_t count = size_t(xcb_get_property_value_length(property)) / 4;
    for (size_t at = 0; at + 2 <= count; at += 2 + size_t(values[at]) * values[at + 1])
      if (values[at] * values[at + 1] > largest.first * largest.second)
        largest = {values[at], values[at + 1]};
  }
  std::free(property);
  return largest;
}

const char* const kLowMemoryWarning = "Video card has insufficent video memory to meet min requirements. 512MB required, ";
} // namespace

// SDL reaches the driver through GLX or, where told or where GLX is missing, through EGL; EGL
// refuses to bind one window in two threads, which the shader compiling workers must not do.
class ClientFrameInterfaceTest : public testing::TestWithParam<const char*>
{
protected:
  PrivateDisplay mDisplay;
};

INSTANTIATE_TEST_SUITE_P(Interfaces, ClientFrameInterfaceTest, testing::Values("GLX", "EGL"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_P(ClientFrameInterfaceTest, TheFrontEndShowsItsMainMenuUntilTerminated)
{
  ClientHome home = HomeOfSize(1280, 720);
  ClientProcess client(home.Path(), {std::string("SDL_VIDEO_X11_FORCE_EGL=") + (GetParam() == std::string("EGL") ? "1" : "0")});
  unsigned long window = client.WaitForWindow();
  ASSERT_NE(window, 0u) << client.WindowsSeen() << client.Errors() << client.Log();
  // The front end draws its background and opens the glass over it with the main menu; the pane
  // slides to its open height, then the picture stands still.
  Picture picture = WaitForStillPicture(window, kWindowWait);
  ASSERT_EQ(picture.mWidth, 1280u);
  ASSERT_EQ(picture.mHeight, 720u);
  ExpectPictureMatches(picture, "FrontEndFrame.png", 24, 0.001);
  EXPECT_TRUE(client.Running()) << "frames go on";
  client.Signal(SIGTERM);
  EXPECT_EQ(client.WaitForExit(), 0) << client.Errors();
  EXPECT_EQ(client.Log().find("Error: "), std::string::npos) << client.Log();
  EXPECT_NE(client.Log().find("Program end: "), std::string::npos);
}

// The client's window alone on a virtual display of the test's own: no other test's window lies
// over the pictures read back, and the pointer shown is the client's.
class ClientFrameProgramTest : public testing::Test
{
protected:
  PrivateDisplay mDisplay;
};

TEST_F(ClientFrameProgramTest, ADriverWithoutTheNeededGlVersionEndsStartupWithTheGraphicsBox)
{
  ClientHome home = HomeOfSize(320, 240);
  ClientProcess client(home.Path(), {"MESA_GL_VERSION_OVERRIDE=3.3"});
  EXPECT_EQ(client.WaitForExit(), 1);
  std::string errors = client.Errors();
  EXPECT_NE(errors.find("Error: Program initialization error:\n"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Graphics Init Failure\n"), std::string::npos) << errors;
  EXPECT_NE(client.Log().find("Program end: "), std::string::npos);
}

TEST_F(ClientFrameProgramTest, LittleVideoMemoryWarnsAndStartsAnyway)
{
  struct Case
  {
    const char* mMegabytes;
    bool mWarns;
  };
  for (const Case& c : {Case{"256", true}, Case{"399", true}, Case{"400", false}, Case{"450", false}})
  {
    SCOPED_TRACE(c.mMegabytes);
    ClientHome home = HomeOfSize(320, 240);
    ClientProcess client(home.Path(), {std::string("VOSTREL_TEST_VIDEO_MEMORY_MB=") + c.mMegabytes});
    ASSERT_NE(client.WaitForWindow(), 0u) << client.WindowsSeen() << client.Errors() << client.Log();
    // The window opens before the graphics start; the front end's first status comes after the check.
    ASSERT_TRUE(client.WaitForLog("Status: Welcome to Vostrel\n")) << client.Errors() << client.Log();
    client.Signal(SIGTERM);
    EXPECT_EQ(client.WaitForExit(), 0);
    std::string errors = client.Errors();
    std::string warning = std::string(kLowMemoryWarning) + c.mMegabytes +
                          "MB detected. \n Extremely low performance may result\n";
    EXPECT_EQ(errors.find(warning) != std::string::npos, c.mWarns) << errors;
    EXPECT_EQ(errors.find(kLowMemoryWarning) != std::string::npos, c.mWarns) << errors;
  }
}

TEST_F(ClientFrameProgramTest, AFailedVertexUploadEndsTheLoopWithTheProgramErrorBox)
{
  ClientHome home = HomeOfSize(320, 240);
  ClientProcess client(home.Path(), {"VOSTREL_TEST_FAIL_VERTEX_UPLOAD=1"});
  EXPECT_EQ(client.WaitForExit(), 2);
  std::string log = client.Log();
  EXPECT_NE(log.find("Error: Vertex buffer failure"), std::string::npos) << log;
  EXPECT_EQ(log.find("Direct3D Render Failure"), std::string::npos) << "nothing is drawn after the failed upload";
  std::string box = "Error: Program error:\nVertex buffer failure\nSee " + (home.Path() / "Vostrel.log").string() +
                    " for more details\n";
  EXPECT_NE(client.Errors().find(box), std::string::npos) << client.Errors();
}

TEST_F(ClientFrameProgramTest, AbsurdScreenSettingsStillStartAndPresent)
{
  struct Case
  {
    const char* mWidth;
    const char* mHeight;
    const char* mMultiSample;
  };
  for (const Case& c : {Case{"-640", "480", "1"}, Case{"4000", "3000", "1"}, Case{"320", "-5", "1"},
                        Case{"320", "240", "0"}, Case{"320", "240", "-3"}})
  {
    SCOPED_TRACE(std::string(c.mWidth) + " x " + c.mHeight + " MultiSample " + c.mMultiSample);
    ClientHome home({{"Screen Width", c.mWidth}, {"Screen Height", c.mHeight}, {"MultiSample", c.mMultiSample}});
    ClientProcess client(home.Path());
    ASSERT_NE(client.WaitForWindow(), 0u) << client.WindowsSeen() << client.Errors() << client.Log();
    client.Signal(SIGTERM);
    EXPECT_EQ(client.WaitForExit(), 0) << client.Errors() << client.Log();
  }
}

// The window carries the game's icon, and the pointer over it is the game's own: neither start
// logs that it fell back to the desktop's.
TEST_F(ClientFrameProgramTest, TheWindowShowsTheGamesIconAndPointer)
{
  ClientHome home = HomeOfSize(320, 240);
  ClientProcess client(home.Path());
  const unsigned long window = client.WaitForWindow();
  ASSERT_NE(window, 0u) << client.WindowsSeen() << client.Errors() << client.Log();
  // Frames go on at the front end; start-up, which sets the icon, is over.
  WaitForStillPicture(window, kWindowWait);
  EXPECT_EQ(LargestIcon(uint32_t(window)), std::make_pair(32u, 32u));
  client.Signal(SIGTERM);
  EXPECT_EQ(client.WaitForExit(), 0);
  EXPECT_EQ(client.Log().find("Could not load the "), std::string::npos) << client.Log();
}

// A home's own damaged copy of the icon or the pointer: the game starts and runs on with the
// desktop's (no icon on the window; the pointer the desktop draws), and the log says which file
// was refused and why.
TEST_F(ClientFrameProgramTest, ADamagedIconOrPointerKeepsTheDesktopsAndTheGameStarts)
{
  struct Case
  {
    const char* mFile;
    std::function<std::string(std::string)> mDamage;
    const char* mWarning;
    std::pair<uint32_t, uint32_t> mIcon;
  };
  const std::string cursorWarning = "Warning: Could not load the cursor Data\\Startup\\Textures\\Cursor.cur: ";
  const std::string iconWarning = "Warning: Could not load the icon Data\\Startup\\Textures\\Vostrel.ico: ";
  const Case cases[] = {
    {"Cursor.cur", [](std::string b) { return b.substr(0, b.size() / 2); },
     "an image lies outside the file or is cut short; the desktop's pointer is used", {32u, 32u}},
    {"Cursor.cur", [](std::string) { return std::string(100, '\xAB'); },
     "it is no cursor file; the desktop's pointer is used", {32u, 32u}},
    {"Vostrel.ico", [](std::string b) { return b.substr(0, 30); },
     "its directory of 2 images is empty, too long or cut short; the window keeps the desktop's icon", {0u, 0u}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.mFile) + ": " + c.mWarning);
    ClientHome home = HomeOfSize(320, 240);
    const std::string good = home.Read("data/startup/Textures/" + std::string(c.mFile));
    ASSERT_GT(good.size(), 100u);
    home.ReplaceStartupFile("Textures", c.mFile, c.mDamage(good));
    ClientProcess client(home.Path());
    const unsigned long window = client.WaitForWindow();
    ASSERT_NE(window, 0u) << client.WindowsSeen() << client.Errors() << client.Log();
    // Frames go on at the front end; start-up, which sets the icon, is over.
    Picture picture = WaitForStillPicture(window, kWindowWait);
    EXPECT_EQ(picture.mWidth, 320u);
    EXPECT_EQ(LargestIcon(uint32_t(window)), c.mIcon);
    EXPECT_TRUE(client.Running());
    client.Signal(SIGTERM);
    EXPECT_EQ(client.WaitForExit(), 0) << client.Errors();
    const std::string log = client.Log();
    const std::string& prefix = std::string(c.mFile) == "Cursor.cur" ? cursorWarning : iconWarning;
    EXPECT_NE(log.find(prefix + c.mWarning), std::string::npos) << log;
    EXPECT_EQ(log.find("Error: "), std::string::npos) << log;
    EXPECT_EQ(log.find("Could not load the "), log.rfind("Could not load the ")) << "only the damaged file";
  }
}
