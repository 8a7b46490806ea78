/*
 * Runs the widgets in a real window, first with mouse, keyboard and wheel input sent through it,
 * then as a rendered picture compared with a stored one for each window size. The scene's
 * constructor lays the widgets out and adds them to the global interface manager, so it is built
 * after the fixture's window and destroyed before it. A second test leaves the scene's widgets
 * aside and feeds quads straight to the draw list to count the draws they are merged into.
 */
#include "Client/Engine/MainLoop.h"
#include "Client/Engine/Window.h"
#include "Client/Gui/Border.h"
#include "Client/Gui/Button.h"
#include "Client/Gui/CheckBox.h"
#include "Client/Gui/EditBox.h"
#include "Client/Gui/GUIManager.h"
#include "Client/Gui/GuiDrawList.h"
#include "Client/Gui/GuiTexture.h"
#include "Client/Gui/ProgressBar.h"
#include "Client/Gui/ScrollBar.h"
#include "Client/Gui/Slider.h"
#include "Client/Gui/TextBox.h"
#include "Client/Input/InputManager.h"
#include "Client/Render/GUIShader.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Text/FontManager.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Platform/Window/NativeWindowInternals.h"
#include "GuiWindowFixture.h"
#include "Support/PictureCompare.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace
{
// A progress bar drawn as part of the tree.
class ProgressElement : public GuiBase
{
public:
  void Render() override { mBar.Render(); }
  ProgressBar mBar;
};

// Every widget of the toolkit in one window's worth of interface, away from the crosshair.
struct Scene
{
  Scene()
  {
    border.SetRect({60, 60}, {780, 620});
    button.mPosition = {100, 100};
    button.mSize = {200, 36};
    button.SetText("Start");
    // The callback holds the address of buttonPresses. The scene is created on the heap and never
    // moved, so that address stays good.
    button.mCallback = decltype(button.mCallback)(&buttonPresses, [](void* count, Button&) { ++*static_cast<int*>(count); });
    check.mPosition = {100, 170};
    check.SetChecked(true);
    check.mLabel.AddTextAt("Music", {145, 172}, TextColour{});
    slider.mShowValueText = true;
    slider.mLabel = "Volume ";
    slider.SetRect({100, 270}, 400);
    slider.SetRange(0, 100, 25);
    progress.mBar.mPosition = {100, 340};
    progress.mBar.mSize = {400, 30};
    progress.mBar.mValue = 0.5f;
    progress.mBar.mBackground = LoadGuiTexture("Textures\\HealthbarBackground.dds");
    progress.mBar.mFill = LoadGuiTexture("Textures\\healthbar.dds");
    // Layout is called by hand once the rectangle, value and textures are set, since the bar is
    // only wrapped by a tree element and is not one itself.
    progress.mBar.Layout();
    edit.mCaption = "Name";
    edit.SetRect({100, 420}, {500, 37}, 100);
    text.mPosition = {1100, 100};
    text.mSize = {560, 90};
    text.mScrollBar.mPosition = {1660, 100};
    text.mScrollBar.mSize = {22, 90};
    // A percent sign and eight hex digits switch the colour for the text that follows, until the
    // next code. The digits run alpha, blue, green, red, as the word "red" written with ff0000ff
    // shows.
    text.AddLines({"%ff00ffffWelcome%ffffffff to the valley. Wood, %ff0000ffstone%ffffffff and ore lie about; "
                   "gather them, build a shelter and keep the fire going through the night.",
                   "%ff00ff00Green%ffffffff lines are hints, %ff0000ffred%ffffffff ones warnings.",
                   "The last line waits below."});
    bar.mPosition = {1720, 100};
    bar.mSize = {22, 400};
    bar.mTotal = 20;
    bar.mPage = 5;
    bar.mScrollPosition = 3;
    // The border goes in first. Later siblings are tried first for clicks, so the widgets inside
    // its rectangle come before it.
    for (GuiBase* element : std::initializer_list<GuiBase*>{&border, &button, &check, &slider, &progress, &edit, &text, &bar})
      gGUIManager->AddChild(element);
  }

  int buttonPresses = 0;
  Border border;
  Button button;
  CheckBox check;
  Slider slider;
  ProgressElement progress;
  EditBox edit;
  TextBox text;
  ScrollBar bar;
};

class GuiSceneTest : public GuiWindowFixture
{
protected:
  void SetUp() override
  {
    GuiWindowFixture::SetUp();
    // The constructor uses gGUIManager and loads textures, so it must not run when the base
    // skipped or failed.
    if (!IsSkipped() && !HasFatalFailure())
      mScene = std::make_unique<Scene>();
  }
  void TearDown() override
  {
    mScene.reset();
    GuiWindowFixture::TearDown();
  }

  std::unique_ptr<Scene> mScene;
};

} // namespace

TEST_P(GuiSceneTest, InputThroughTheWindowDrivesTheWidgetsAndTheSceneMatchesItsPicture)
{
  Scene& scene = *mScene;
  gGUIManager->Open();
  Frames();
  Click(150, 118);
  EXPECT_EQ(scene.buttonPresses, 1) << "a click on the button";
  EXPECT_TRUE(scene.button.mHasFocus);

  // The box starts checked. Two clicks test both directions and leave it checked again for the
  // picture.
  Click(110, 186);
  EXPECT_FALSE(scene.check.IsChecked());
  Click(110, 186);
  EXPECT_TRUE(scene.check.IsChecked());

  MoveTo(200, 286);
  // A press without its release starts a drag. The slider spans x 100 to 500, so the move to 1900
  // must stop at the range's upper end, 100.
  Button(true, 200, 286);
  MoveTo(1900, 900); // past the end, outside the slider: the capture keeps the drag
  EXPECT_FLOAT_EQ(scene.slider.mValue, 100.0f);
  Button(false, 1900, 900);
  EXPECT_EQ(gGUIManager->mCapture, nullptr);

  Click(300, 430);
  EXPECT_TRUE(scene.edit.mHasFocus);
  Text("Ann");
  Text("\xc3\xa9"); // é, one byte of the game's text
  EXPECT_EQ(scene.edit.mText, "Ann\xe9");
  // The two bytes typed became the single byte e9, so one Backspace removes the whole letter.
  Key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(scene.edit.mText, "Ann");

  int first = scene.text.mScrollBar.mScrollPosition;
  Wheel(-1, 1300, 150);
  EXPECT_GT(scene.text.mScrollBar.mScrollPosition, first) << "the wheel scrolls the text box";
  // Three notches back may be more than the one notch forward moved; the position is expected to
  // stop at 0.
  Wheel(3, 1300, 150);
  EXPECT_EQ(scene.text.mScrollBar.mScrollPosition, 0);

  // The picture: the widgets in a fixed state, the pointer away, GUI mode closed for the crosshair.
  scene.slider.SetRange(0, 100, 60);
  MoveTo(1800, 1000);
  gGUIManager->Close();
  Frames(2);
  // Frames advance the caret's timer, so it is reset after them and just one more round is drawn.
  // The caret then looks the same in the picture however long the earlier steps took.
  scene.edit.mCaretTimer = 0.0f;
  Frames();
  Picture picture;
  // An assertion, because the comparison below is meaningless without the pixels.
  ASSERT_EQ(gDevice->ReadPixels(*gDevice->BackBuffer(), picture.mRgba, picture.mWidth, picture.mHeight), 0);
  ExpectPictureMatches(picture, "GuiScene" + std::to_string(GetParam().first) + ".png", 24, 0.01);
  EXPECT_EQ(mHome->Read("Vostrel.log").find("Error: "), std::string::npos) << mHome->Read("Vostrel.log");
}

// Widgets' quads gather into one draw per texture, unless something drawn between two of them
// overlaps the later one: then it keeps its place in the order.
TEST_P(GuiSceneTest, TheInterfaceDrawsARunPerTextureWhereNothingBetweenOverlaps)
{
  Texture* a = LoadGuiTexture("Textures\\button.dds");
  Texture* b = LoadGuiTexture("Textures\\buttonDown.dds");
  ASSERT_TRUE(a != nullptr && b != nullptr);
  struct Case
  {
    const char* mName;
    std::vector<std::pair<Texture*, float>> mQuads; // texture and left edge of a 100-unit square
    uint32_t mDraws;
  };
  // Squares are 100 wide at the same height, so only the left edges decide. With b at 50 it covers
  // 50 to 150: an a at 100 overlaps it and needs a third draw, while an a at 300 does not and
  // joins the first. A b ending at 200 and an a starting there share only an edge, which does not
  // count as overlap.
  const std::vector<Case> cases = {
    {"apart", {{a, 0}, {b, 200}, {a, 400}, {b, 600}}, 2},
    {"one texture", {{a, 0}, {a, 50}, {a, 100}}, 1},
    {"the middle one under the last", {{a, 0}, {b, 50}, {a, 100}}, 3},
    {"the middle one over the first only", {{a, 0}, {b, 50}, {a, 300}}, 2},
    {"edges touching", {{a, 0}, {b, 100}, {a, 200}}, 2},
  };
  // The test draws outside the normal interface pass, so it binds the shader and projection
  // itself.
  ASSERT_EQ(gGraphics->GetGuiShader()->Bind(gGraphics->mGuiProjection), 0);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mName);
    // Declared before the list, so the batches outlive it, and held by pointer, so their addresses
    // stay put while the vector grows. The list still needs them at Close.
    std::vector<std::unique_ptr<SpriteBatch>> batches;
    GuiDrawList list;
    list.Open();
    for (const auto& [texture, left] : c.mQuads)
    {
      batches.push_back(std::make_unique<SpriteBatch>(*gVertexBufferPool));
      batches.back()->AddQuad(left, 100, 100, 100, 0.5f);
      // The texture bound here applies to the batch drawn next, so the two calls must stay in this
      // order.
      BindGuiTexture(texture);
      DrawGuiBatch(*batches.back());
    }
    // Read after the quads are queued, so the difference counts just the draws that Close issues.
    // It must agree with the list's own count.
    uint64_t before = gDevice->DrawCount();
    EXPECT_EQ(list.Close(), 0);
    EXPECT_EQ(list.LastDrawCount(), c.mDraws);
    EXPECT_EQ(gDevice->DrawCount() - before, c.mDraws);
  }
  EXPECT_EQ(mHome->Read("Vostrel.log").find("Error: "), std::string::npos) << mHome->Read("Vostrel.log");
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, GuiSceneTest, testing::Values(std::make_pair(1280, 720), std::make_pair(960, 540)),
                         WindowSizeName);
