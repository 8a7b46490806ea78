#pragma once
// The single-player save list of the front end: one row per save file in the private data
// folder, "Load Save" (which starts the server on it), "Delete Save" (asking first) and "Back".
// A member of the Login front end, which shows it. Main thread only.

#include "Client/Gui/Button.h"
#include "Client/Gui/DialogMenu.h"
#include "Client/Gui/GuiBase.h"
#include "Client/Gui/ListBox.h"
#include "Shared/FileSystem/FileSystem.h"

#include <string>
#include <vector>

class Login;

class ContinueGameMenu : public GuiBase
{
public:
  explicit ContinueGameMenu(Login& login);
  ~ContinueGameMenu() override;

  // Lists the save files again; the first row is selected when there is one.
  void Refresh();
  void OnButton(Button& button);
  // OK on the delete question deletes the selected save (a failure is shown) and lists again.
  void OnDeleteConfirmed(bool ok);

  // What a row shows of a save file's name: the name without ".dat" in any letter case.
  static std::string RowText(const std::string& fileName);
  // The private data folder where the server keeps its saves, as found in the program folder, ending in "/".
  static std::string SaveFolder();

  std::vector<SharedFile> mFiles;
  ListBox mSaves;
  Button mBack;
  Button mDelete;
  Button mLoad;
  DialogMenu mDeleteQuestion;

private:
  // The file of the selected row, or null.
  const SharedFile* SelectedFile() const;

  Login& mLogin;
};
