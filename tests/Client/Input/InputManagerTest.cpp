/*
 * Feeds key, wheel, mouse and character events straight into an InputManager and checks which
 * actions fire and in what order. A binding ties a key name to an action, the action passes its
 * name and a state to a subscriber, and Seen::Record writes both down for comparison. The states
 * are 0 for a press, 1 for a key repeat, 2 for a frame in which the key is held and 3 for a
 * release. Time passes through the argument of Update, so no test waits. Tests that run several
 * cases with bindings build a new manager for each, so that bindings and held keys don't leak
 * between them.
 */
#include "Client/Engine/Window.h"
#include "Client/Input/InputManager.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Support/LogCapture.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// Every state an action's newest subscriber saw, with the action's name.
struct Seen
{
  // Names arrive in lower case whatever the spelling used to subscribe: "Inventory" is recorded as
  // "inventory".
  std::vector<std::pair<std::string, int>> mEvents;
  bool mHandles = true;

  // The context is the Seen named in the Subscriber, so it must outlive every event that can still
  // reach it. Returning true marks the action as handled, which is what makes KeyDown and KeyUp
  // return true in these tests.
  static bool Record(void* context, InputAction& action, int state)
  {
    auto* seen = static_cast<Seen*>(context);
    seen->mEvents.emplace_back(action.Name(), state);
    return true;
  }
};

class InputManagerTest : public testing::Test
{
protected:
  InputManagerTest()
  {
    // Without the focus, Update releases held keys and OnRawMouse ignores its input, so the tests
    // start focused.
    mWindow.mFocused = true;
    mInput.Initialize(mWindow, 1280, 720, mSettings);
  }

  // One Seen may subscribe to several actions; their events then land in one list, which also
  // shows the order between actions.
  void Subscribe(const std::string& action, Seen& seen)
  {
    mInput.GetAction(action).Subscribe(InputAction::Subscriber(&seen, &Seen::Record));
  }

  using Events = std::vector<std::pair<std::string, int>>;

  LogCapture mLog;
  SettingsFile mSettings;
  // The manager keeps looking at this window after Initialize, as the focus tests rely on. It is
  // declared before mInput so that it is destroyed after it.
  Window mWindow;
  InputManager mInput;
};
} // namespace

TEST_F(InputManagerTest, KeyNamesParseAsTheBindingScriptWritesThem)
{
  struct Case
  {
    const char* name;
    int key;
  };
  // A single letter or digit gives its upper-case character code, so "i" and "I" are both 73.
  // Longer names need the VK_ prefix, in either case; anything else, such as "space" or "!", gives
  // -1.
  const Case cases[] = {
    {"i", 73}, {"I", 73}, {"7", 55}, {"VK_SPACE", 32}, {"vk_control", 17}, {"VK_F24", 135},
    {"VK_SCROLLWHEELUP", 136}, {"VK_SCROLLWHEELDOWN", 137}, {"VK_OEM_CLEAR", 254}, {"VK_NUMPAD9", 105},
    {"space", -1}, {"!", -1}, {"", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mInput.ParseVKCode(c.name), c.key) << c.name;
  EXPECT_TRUE(mLog.Contains("Error: Could not identify keycode for binding: space")) << mLog.Text();
}

TEST_F(InputManagerTest, ABindingWithAnUnknownKeyBindsNothing)
{
  Seen seen;
  Subscribe("Jump", seen);
  mInput.AddBinding("Jump", "space");
  // One unknown part spoils the whole combination. Pressing J (74) below shows that it didn't
  // shrink to the parts that were understood.
  mInput.AddBinding("Jump", "VK_CONTROL+nokey+J");
  EXPECT_FALSE(mInput.KeyDown(32));
  EXPECT_FALSE(mInput.KeyDown(74));
  EXPECT_TRUE(seen.mEvents.empty());
}

TEST_F(InputManagerTest, AHeldKeySendsPressRepeatHeldAndRelease)
{
  Seen seen;
  Subscribe("Inventory", seen);
  mInput.AddBinding("Inventory", "i");
  EXPECT_TRUE(mInput.KeyDown(73));
  mInput.Update(0.01f);
  EXPECT_TRUE(mInput.KeyDown(73)); // the key repeat
  mInput.Update(0.01f);
  mInput.Update(0.01f);
  EXPECT_TRUE(mInput.KeyUp(73));
  // Traced: press 0, first frame 2, repeat 1, two more frames 2 and 2, release 3. A repeat is
  // therefore told apart from a first press by the key already being down.
  EXPECT_EQ(seen.mEvents, (Events{{"inventory", 0}, {"inventory", 2}, {"inventory", 1}, {"inventory", 2},
                                  {"inventory", 2}, {"inventory", 3}}));
  EXPECT_FALSE(mInput.KeyUp(73)) << "a second release has no owner";
}

TEST_F(InputManagerTest, LosingTheFocusReleasesHeldKeysInTheNextFrame)
{
  Seen seen;
  Subscribe("Move Forward", seen);
  mInput.AddBinding("Move Forward", "W");
  mInput.KeyDown(87);
  mWindow.mFocused = false;
  // This frame sends the release in place of a held event, and the next one adds nothing, so the
  // list ends at 0, 3.
  mInput.Update(0.01f);
  EXPECT_FALSE(mInput.IsKeyDown(87));
  mInput.Update(0.01f);
  EXPECT_EQ(seen.mEvents, (Events{{"move forward", 0}, {"move forward", 3}}));
}

TEST_F(InputManagerTest, TheOrderOfBindingsDecidesBetweenPlainAndModifiedKeys)
{
  struct Case
  {
    bool controlFirst;
    bool xHandles;
    const char* fired;
  };
  // The first binding that matches and is handled wins. With Control+A bound first, X fires, or Y
  // if X has no subscriber; with plain A bound first, Y fires although Control is held, since a
  // plain binding doesn't demand that modifiers are up.
  const Case cases[] = {{true, true, "x"}, {true, false, "y"}, {false, true, "y"}};
  for (const Case& c : cases)
  {
    InputManager input;
    input.Initialize(mWindow, 1280, 720, mSettings);
    Seen seenY;
    std::string fired;
    input.GetAction("Y").Subscribe(InputAction::Subscriber(&fired, [](void* f, InputAction& a, int) {
      *static_cast<std::string*>(f) = a.Name();
      return true;
    }));
    if (c.xHandles)
      input.GetAction("X").Subscribe(InputAction::Subscriber(&fired, [](void* f, InputAction& a, int) {
        *static_cast<std::string*>(f) = a.Name();
        return true;
      }));
    if (c.controlFirst)
      input.AddBinding("X", "VK_CONTROL+A");
    input.AddBinding("Y", "A");
    if (!c.controlFirst)
      input.AddBinding("X", "VK_CONTROL+A");
    // Control (17) has to be down before A (65), because the modifiers are looked at when the key
    // goes down.
    input.KeyDown(17);
    input.KeyDown(65);
    EXPECT_EQ(fired, c.fired) << c.controlFirst << c.xHandles;
  }
}

TEST_F(InputManagerTest, CharacterKeysTypeWhileATextFieldListensButModifiedKeysStillBind)
{
  Seen seen;
  Subscribe("Copy", seen);
  Subscribe("Help", seen);
  Subscribe("Letter", seen);
  mInput.AddBinding("Copy", "VK_CONTROL+C");
  mInput.AddBinding("Help", "VK_F1");
  mInput.AddBinding("Letter", "C");
  std::string typed;
  InputManager::CharListener listener(&typed, [](void* t, int c) { *static_cast<std::string*>(t) += char(c); });
  mInput.PushCharListener(listener);
  // The second push adds no second entry, so the single removal at the end leaves no listener.
  mInput.PushCharListener(listener); // on top once
  // The key press itself types nothing; the text comes through OnChar. False here means that the
  // "Letter" binding was passed over.
  EXPECT_FALSE(mInput.KeyDown(67)) << "C becomes text";
  mInput.KeyUp(67);
  EXPECT_TRUE(mInput.OnChar('c'));
  // F1 (112) is no character key, so its binding works while text is being typed.
  EXPECT_TRUE(mInput.KeyDown(112));
  mInput.KeyDown(17);
  EXPECT_TRUE(mInput.KeyDown(67));
  // No "letter" event appears: the plain C was kept for text, and the one with Control went to
  // "copy".
  EXPECT_EQ(seen.mEvents, (Events{{"help", 0}, {"copy", 0}}));
  EXPECT_EQ(typed, "c");
  mInput.RemoveCharListener(listener);
  EXPECT_FALSE(mInput.HasCharListener());
}

TEST_F(InputManagerTest, CharacterKeysAreTheOnesThatType)
{
  for (int key = 0; key < 256; ++key)
  {
    // The full set is spelled out and compared over all 256 codes, so a key added to or dropped
    // from IsCharacterKey fails here. Among them are space (32), the digits (48 to 57), the
    // letters (65 to 90) and the numeric keypad (96 to 111).
    bool expected = key == 8 || key == 13 || key == 32 || (key >= 48 && key <= 57) || (key >= 65 && key <= 90) ||
                    (key >= 96 && key <= 111) || (key >= 186 && key <= 191) || (key >= 219 && key <= 223) ||
                    key == 226;
    EXPECT_EQ(InputManager::IsCharacterKey(key), expected) << key;
  }
  EXPECT_FALSE(InputManager::IsCharacterKey(192));
}

TEST_F(InputManagerTest, ADoubleClickFiresItsTargetWhenSomethingHandlesIt)
{
  Seen seen;
  Subscribe("Menu Click", seen);
  Subscribe("Double Click", seen);
  mInput.AddBinding("Menu Click", "VK_LBUTTON");
  mInput.AddDoubleClickBinding("Menu Click", "Double Click");
  mInput.mCursorX = 500.0f;
  mInput.mCursorY = 300.0f;
  mInput.KeyDown(1);
  mInput.KeyUp(1);
  mInput.Update(0.2f);
  mInput.mCursorX = 502.0f; // within 3 GUI units
  mInput.KeyDown(1);
  mInput.KeyUp(1);
  // The second click goes wholly to the target: both its press and its release are "double click",
  // and "menu click" doesn't fire again.
  EXPECT_EQ(seen.mEvents, (Events{{"menu click", 0}, {"menu click", 3}, {"double click", 0}, {"double click", 3}}));
}

TEST_F(InputManagerTest, ClicksTooSlowOrTooFarApartStaySingleClicks)
{
  struct Case
  {
    float wait;
    float moveX;
  };
  // The first case waits too long on the same spot; the second is quick but moves exactly 3 units,
  // which already counts as too far.
  const Case cases[] = {{0.6f, 0.0f}, {0.1f, 3.0f}};
  for (const Case& c : cases)
  {
    Seen seen;
    InputManager input;
    input.Initialize(mWindow, 1280, 720, mSettings);
    input.GetAction("Menu Click").Subscribe(InputAction::Subscriber(&seen, &Seen::Record));
    input.GetAction("Double Click").Subscribe(InputAction::Subscriber(&seen, &Seen::Record));
    input.AddBinding("Menu Click", "VK_LBUTTON");
    input.AddDoubleClickBinding("Menu Click", "Double Click");
    input.KeyDown(1);
    input.KeyUp(1);
    input.Update(c.wait);
    input.mCursorX += c.moveX;
    input.KeyDown(1);
    input.KeyUp(1);
    EXPECT_EQ(seen.mEvents, (Events{{"menu click", 0}, {"menu click", 3}, {"menu click", 0}, {"menu click", 3}}))
        << c.wait << " " << c.moveX;
  }
}

TEST_F(InputManagerTest, TheWheelFilterNeedsTwoNotchesUpAndOneDown)
{
  SettingsFile filtered;
  filtered.SetBool("Filter Scroll Wheel", true);
  InputManager input;
  input.Initialize(mWindow, 1280, 720, filtered);
  Seen seen;
  input.GetAction("Up").Subscribe(InputAction::Subscriber(&seen, &Seen::Record));
  input.GetAction("Down").Subscribe(InputAction::Subscriber(&seen, &Seen::Record));
  input.AddBinding("Up", "VK_SCROLLWHEELUP");
  input.AddBinding("Down", "VK_SCROLLWHEELDOWN");
  // A notch is 120. The first one up is only added to the sum; the second brings it to 240 and
  // fires. A wheel has no key to let go, so press and release are sent together.
  input.OnWheel(120);
  EXPECT_TRUE(seen.mEvents.empty());
  input.OnWheel(120);
  EXPECT_EQ(seen.mEvents, (Events{{"up", 0}, {"up", 3}}));
  seen.mEvents.clear();
  input.OnWheel(-120); // 120 - 120 = 0: nothing
  input.OnWheel(-120);
  EXPECT_EQ(seen.mEvents, (Events{{"down", 0}, {"down", 3}}));

  // The fixture's settings leave the filter off, so the same notch fires at once.
  Seen plain;
  Subscribe("Up", plain);
  mInput.AddBinding("Up", "VK_SCROLLWHEELUP");
  mInput.OnWheel(120);
  EXPECT_EQ(plain.mEvents, (Events{{"up", 0}, {"up", 3}})) << "unfiltered, one notch fires";
}

TEST_F(InputManagerTest, RawMouseMovesTheCameraOnlyWithGuiModeClosedAndHandlesOneFlag)
{
  Seen seen;
  Subscribe("Click", seen);
  Subscribe("Right", seen);
  mInput.AddBinding("Click", "VK_LBUTTON");
  mInput.AddBinding("Right", "VK_RBUTTON");
  mInput.OnRawMouse(5, -3, 0, 0);
  EXPECT_EQ(mInput.mMouseDeltaX, 0) << "GUI mode open: the cursor moves, not the camera";
  mInput.mGuiModeOpen = false;
  // Both buttons go down in one report, yet only the left one is acted on, although "Right" is
  // bound and subscribed too.
  mInput.OnRawMouse(5, -3, InputManager::eRawLeftDown | InputManager::eRawRightDown, 0);
  EXPECT_EQ(mInput.mMouseDeltaX, 5);
  EXPECT_EQ(mInput.mMouseDeltaY, -3);
  EXPECT_EQ(seen.mEvents, (Events{{"click", 0}}));
  mWindow.mFocused = false;
  mInput.OnRawMouse(7, 7, InputManager::eRawLeftUp, 0);
  EXPECT_EQ(mInput.mMouseDeltaX, 5) << "nothing without the focus";
}

TEST_F(InputManagerTest, TheActionListenerHearsHandledActionsOnly)
{
  std::vector<std::pair<std::string, int>> heard;
  mInput.mActionListener = InputManager::ActionListener(&heard, [](void* h, const std::string& name, int state) {
    static_cast<std::vector<std::pair<std::string, int>>*>(h)->emplace_back(name, state);
  });
  Seen seen;
  Subscribe("Fire", seen);
  mInput.AddBinding("Fire", "F");
  // "Unheard" has a binding but no subscriber, so its key press returns false and the listener
  // isn't told.
  mInput.AddBinding("Unheard", "U");
  mInput.KeyDown(70);
  mInput.KeyUp(70);
  EXPECT_FALSE(mInput.KeyDown(85));
  EXPECT_EQ(heard, (Events{{"fire", 0}, {"fire", 3}}));
}

TEST_F(InputManagerTest, TheGuiGetsTheFirstLookAtEveryAction)
{
  Seen seen;
  Subscribe("Menu Click", seen);
  mInput.AddBinding("Menu Click", "VK_LBUTTON");
  int offered = 0;
  // Returning true uses the action up: the key press counts as handled, but the subscriber sees
  // nothing.
  mInput.mGuiDispatch = InputManager::GuiDispatch(&offered, [](void* o, InputAction&, int) {
    ++*static_cast<int*>(o);
    return true;
  });
  EXPECT_TRUE(mInput.KeyDown(1));
  EXPECT_EQ(offered, 1);
  EXPECT_TRUE(seen.mEvents.empty());
}

TEST_F(InputManagerTest, SubscribersAreKeptOnceAndTheNewestReceives)
{
  Seen first;
  Seen second;
  InputAction& action = mInput.GetAction("Use");
  action.Subscribe(InputAction::Subscriber(&first, &Seen::Record));
  action.Subscribe(InputAction::Subscriber(&second, &Seen::Record));
  // Subscribing again neither adds an entry nor moves the old one to the top, so second is still
  // the newest and receives the next event.
  action.Subscribe(InputAction::Subscriber(&first, &Seen::Record));
  EXPECT_EQ(action.SubscriberCount(), 2u);
  EXPECT_EQ(&mInput.GetAction("USE"), &action);
  action.Fire(0);
  EXPECT_EQ(second.mEvents.size(), 1u);
  // A newly built Subscriber with the same context and function is enough to find the entry. After
  // that, first receives again.
  action.Unsubscribe(InputAction::Subscriber(&second, &Seen::Record));
  action.Fire(0);
  EXPECT_EQ(first.mEvents.size(), 1u);
}

TEST_F(InputManagerTest, LocaleNamesMatchByContainedText)
{
  struct Case
  {
    const char* lang;
    const char* name;
    bool matches;
  };
  // The given name has to be contained in the locale's language name, ignoring case: "nown"
  // matches "unknown", and an empty name matches any locale.
  const Case cases[] = {
    {"en_US.UTF-8", "english", true}, {"en_IE.UTF-8", "English", true}, {"en_US.UTF-8", "french", false},
    {"xx_YY", "unknown", true},       {"xx_YY", "nown", true},          {"xx_YY", "english", false},
    {"de_DE.UTF-8", "", true},
  };
  for (const Case& c : cases)
  {
    ::setenv("LC_ALL", c.lang, 1);
    // The environment is read at each call, not once in Initialize. LC_ALL belongs to the whole
    // process, so it is removed after the loop.
    EXPECT_EQ(mInput.IsLocale(c.name), c.matches) << c.lang << " " << c.name;
  }
  ::unsetenv("LC_ALL");
}
