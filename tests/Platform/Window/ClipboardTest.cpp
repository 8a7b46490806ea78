#include "Platform/Window/Clipboard.h"
#include "Support/PrivateDisplay.h"

#include <cstdlib>

#include <SDL.h>
#include <gtest/gtest.h>

namespace
{
// The real X11 clipboard under a virtual display of the test's own (no other test sets its
// clipboard meanwhile), SDL's own in-process one without.
class ClipboardTest : public testing::Test
{
protected:
  void SetUp() override
  {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
      ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

  PrivateDisplay mDisplay;
};
} // namespace

TEST(ClipboardWithoutVideoTest, ReadsEmptyAndIgnoresSetting)
{
  SetClipboardText("ignored");
  EXPECT_EQ(GetClipboardText(), "");
}

TEST_F(ClipboardTest, TextRoundTripsAsGameBytes)
{
  struct Case
  {
    std::string set;
    std::string get;
  };
  const Case cases[] = {
    {"plain text 123", "plain text 123"},
    {"caf\xE9 \xA9 \xFF", "caf\xE9 \xA9 \xFF"},            // bytes above 0x7F stand for U+0080 to U+00FF
    {std::string("up to\0 the NUL", 14), "up to"},
    {"", ""},
  };
  for (const Case& c : cases)
  {
    SetClipboardText(c.set);
    EXPECT_EQ(GetClipboardText(), c.get) << c.get;
  }
}

TEST_F(ClipboardTest, DesktopTextTheGameCannotShowReadsAsQuestionMarks)
{
  struct Case
  {
    const char* utf8;
    const char* bytes;
  };
  const Case cases[] = {
    {"caf\xC3\xA9", "caf\xE9"},
    {"\xE2\x82\xAC 5", "? 5"},                 // euro sign
    {"\xF0\x9F\x98\x80!", "?!"},               // emoji
    {"bad \xC3 lead", "bad ? lead"},           // lead byte without its continuation
    {"stray \x80\xBF", "stray ??"},
    {"\xE2\x82", "?"},                         // sequence cut off at the end
  };
  for (const Case& c : cases)
  {
    ASSERT_EQ(SDL_SetClipboardText(c.utf8), 0) << SDL_GetError();
    EXPECT_EQ(GetClipboardText(), c.bytes) << c.bytes;
  }
}
