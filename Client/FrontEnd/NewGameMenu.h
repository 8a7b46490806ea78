#pragma once
// The new single-player game form of the front end: the save's name, the auto-save and
// save-on-exit boxes, "Start Game" (asking first when a save of that name exists) and "Back".
// A member of the Login front end, which shows it and starts the game. Main thread only.

#include "Client/Gui/Button.h"
#include "Client/Gui/CheckBox.h"
#include "Client/Gui/DialogMenu.h"
#include "Client/Gui/EditBox.h"
#include "Client/Gui/GuiBase.h"

#include <string>

class Login;

class NewGameMenu : public GuiBase
{
public:
  static constexpr const char* kDefaultName = "Utopia";

  explicit NewGameMenu(Login& login);
  ~NewGameMenu() override;

  void OnButton(Button& button);
  // OK on the overwrite question starts the game; Cancel leaves everything as it was.
  void OnOverwriteConfirmed(bool ok);
  // Writes the single-player settings of the typed name and starts the server.
  void StartGame();

  // True for a name a save file may take in the private data folder: not empty, no "/", "\",
  // "..", leading "." or control characters.
  static bool IsSafeSaveName(const std::string& name);

  EditBox mSaveName;
  CheckBox mAutoSave;
  Button mBack;
  CheckBox mSaveOnExit;
  Button mStart;
  DialogMenu mOverwrite;

private:
  Login& mLogin;
};
