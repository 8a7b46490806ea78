/*
 * Collects the choices for a new single-player world and passes them to Login, which clears the
 * screen and launches the server. A press on "Start Game" runs through the name checks, then a
 * search for an existing save, and reaches StartGame either directly or later through the
 * overwrite dialog's callback. The name must pass IsSafeSaveName before it becomes part of a path.
 * Nothing is written before StartGame.
 */
#include "Client/FrontEnd/NewGameMenu.h"

#include "Client/FrontEnd/ContinueGameMenu.h"
#include "Client/FrontEnd/Login.h"
#include "Client/Gui/GUIManager.h"
#include "Platform/Files/ContentPath.h"

#include <algorithm>

namespace
{
constexpr float kLeft = 738.0f;
constexpr float kBoxColumn = 1108.0f;
constexpr float kNameWidth = 400.0f;
constexpr float kNameCaptionWidth = 200.0f;
// Has to match the ".dat" that SinglePlayerServer::StartNew appends, or the overwrite question
// would look for a different file than the server is told to use.
constexpr const char* kSaveExtension = ".dat";

// The label hangs at the left edge and the box in its own column, both at the same y. The box
// starts ticked, so both saving options are on by default.
void PlaceCheckBox(CheckBox& box, const char* label, float y)
{
  box.mPosition = {kBoxColumn, y};
  box.SetChecked(true);
  box.mLabel.AddTextAt(label, {kLeft, y}, TextColour{});
}
} // namespace

NewGameMenu::NewGameMenu(Login& login)
    : mLogin(login)
{
  mFocusable = false;
  mSaveName.mCaption = "Save Name: ";
  mSaveName.mText = kDefaultName;
  mSaveName.SetRect({kLeft, 350.0f}, {kNameWidth, mSaveName.mTextObject.LineHeight()}, kNameCaptionWidth);
  PlaceCheckBox(mAutoSave, "Auto Save", 387.0f);
  PlaceCheckBox(mSaveOnExit, "Save on Exit", 424.0f);
  mBack.Place({kLeft, 498.0f}, "Back");
  mStart.Place({kLeft, 461.0f}, "Start Game");
  for (Button* button : {&mBack, &mStart})
    button->mCallback = Callback<void(Button&)>::Bind<&NewGameMenu::OnButton>(this);
  for (GuiBase* child : std::initializer_list<GuiBase*>{&mSaveName, &mAutoSave, &mBack, &mSaveOnExit, &mStart})
    AddChild(child);
}

NewGameMenu::~NewGameMenu() = default;

bool NewGameMenu::IsSafeSaveName(const std::string& name)
{
  // The empty test comes first because front() on an empty string is undefined. The ".." search
  // covers the whole name, so "a..b" is refused as well.
  if (name.empty() || name.front() == '.' || name.find("..") != std::string::npos)
    return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Where char is signed, a byte such as 0xC3 of a UTF-8 letter is negative and would count as
    // below 0x20. The cast keeps accented names allowed.
    unsigned char code = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || code < 0x20 || code == 0x7F;
  });
}

void NewGameMenu::OnButton(Button& button)
{
  if (&button == &mBack)
  {
    mLogin.ShowFront();
    return;
  }
  if (&button != &mStart)
    return;
  const std::string& name = mSaveName.mText;
  if (name.empty())
  {
    mLogin.ShowMessage("Must enter a name for the save");
    return;
  }
  if (!IsSafeSaveName(name))
  {
    mLogin.ShowMessage("A save name cannot start with \".\" or hold \"/\", \"\\\", \"..\" or control characters");
    return;
  }
  // The server finds its save without regard to letter case: so does this question.
  std::string existing;
  // Only a save that was found brings up the question; every other result goes straight on to
  // StartGame. For the default name the search is for "Utopia.dat".
  if (ResolveContentPath(ContinueGameMenu::SaveFolder(), name + kSaveExtension, existing) == eContentFound)
  {
    // The dialog does not block: this handler returns at once, and the answer arrives later in
    // OnOverwriteConfirmed.
    mOverwrite.Setup(Callback<void(bool)>::Bind<&NewGameMenu::OnOverwriteConfirmed>(this),
                     "Save game already exists, overwrite?", true);
    mOverwrite.mShown = true;
    if (gGUIManager != nullptr)
      gGUIManager->AddChild(&mOverwrite);
    return;
  }
  StartGame();
}

void NewGameMenu::OnOverwriteConfirmed(bool ok)
{
  if (ok)
    StartGame();
}

void NewGameMenu::StartGame()
{
  mLogin.StartNewGame(mSaveName.mText, mAutoSave.IsChecked(), mSaveOnExit.IsChecked());
}
