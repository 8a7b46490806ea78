/*
 * Fills a list box from the save files on disk and acts on the selected row. Refresh rebuilds
 * mFiles and the rows together, and a row's key is its index in mFiles, which is how SelectedFile
 * gets back to the full file name. Deleting takes two steps: OnButton opens the question, and
 * OnDeleteConfirmed removes the file and refreshes. Loading is handed to the Login that owns the
 * menu.
 */
#include "Client/FrontEnd/ContinueGameMenu.h"

#include "Client/FrontEnd/Login.h"
#include "Client/Gui/GUIManager.h"
#include "Platform/Files/ContentPath.h"
#include "Platform/Files/ProgramFolder.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"

#include <filesystem>
#include <system_error>

namespace
{
constexpr const char* kPrivateFolder = "data\\private\\";
constexpr const char* kSaveExtension = ".dat";
} // namespace

ContinueGameMenu::ContinueGameMenu(Login& login)
    : mLogin(login)
{
  mFocusable = false;
  mSaves.mBorderShown = true;
  mSaves.SetRect({738.0f, 150.0f}, {340.0f, 590.0f});
  mBack.Place({338.0f, 750.0f}, "Back");
  mDelete.Place({738.0f, 750.0f}, "Delete Save");
  mLoad.Place({938.0f, 750.0f}, "Load Save");
  // The three buttons share one handler, which tells them apart by address.
  for (Button* button : {&mBack, &mDelete, &mLoad})
    button->mCallback = Callback<void(Button&)>::Bind<&ContinueGameMenu::OnButton>(this);
  for (GuiBase* child : std::initializer_list<GuiBase*>{&mSaves, &mBack, &mDelete, &mLoad})
    AddChild(child);
}

ContinueGameMenu::~ContinueGameMenu() = default;

std::string ContinueGameMenu::SaveFolder()
{
  std::string folder;
  ResolveContentPath(ProgramFolder(), kPrivateFolder, folder);
  return folder + "/";
}

std::string ContinueGameMenu::RowText(const std::string& fileName)
{
  const size_t extension = std::char_traits<char>::length(kSaveExtension);
  // The size must exceed the extension's, so a file named just ".dat" keeps its name instead of
  // giving an empty row. "Slot1.DAT" becomes "Slot1".
  if (fileName.size() > extension && ToLower(fileName.substr(fileName.size() - extension)) == kSaveExtension)
    return fileName.substr(0, fileName.size() - extension);
  return fileName;
}

void ContinueGameMenu::Refresh()
{
  mSaves.mItems.clear();
  mFiles.clear();
  FileSystem::ListFiles(SaveFolder(), "", "*" + std::string(kSaveExtension), mFiles, false);
  for (size_t i = 0; i < mFiles.size(); ++i)
    mSaves.mItems.push_back({static_cast<int>(i), RowText(mFiles[i].mName), 0});
  // -1 stands for no selection.
  mSaves.mSelection = mFiles.empty() ? -1 : 0;
}

const SharedFile* ContinueGameMenu::SelectedFile() const
{
  const ListItem* row = mSaves.GetSelectedItem();
  if (row == nullptr || row->mKey < 0 || static_cast<size_t>(row->mKey) >= mFiles.size())
    return nullptr;
  // Points into mFiles, so it is good only until the next Refresh.
  return &mFiles[static_cast<size_t>(row->mKey)];
}

void ContinueGameMenu::OnButton(Button& button)
{
  if (&button == &mBack)
  {
    mLogin.ShowFront();
    return;
  }
  const SharedFile* file = SelectedFile();
  if (file == nullptr)
    return;
  if (&button == &mDelete)
  {
    // The question does not carry the file along: OnDeleteConfirmed looks up the selection again
    // when the answer comes.
    mDeleteQuestion.Setup(Callback<void(bool)>::Bind<&ContinueGameMenu::OnDeleteConfirmed>(this),
                          "Are you sure you wish to \ndelete: %ff6666ff" + RowText(file->mName), true);
    mDeleteQuestion.mShown = true;
    if (gGUIManager != nullptr)
      gGUIManager->AddChild(&mDeleteQuestion);
  }
  else if (&button == &mLoad)
    mLogin.ContinueGame(file->mName);
}

void ContinueGameMenu::OnDeleteConfirmed(bool ok)
{
  const SharedFile* file = SelectedFile();
  if (!ok || file == nullptr)
    return;
  std::error_code error;
  // remove also returns false, with no error set, when the file does not exist; hence the two
  // reasons below.
  if (!std::filesystem::remove(SaveFolder() + file->mName, error))
  {
    std::string reason = error ? error.message() : "it is gone";
    LOG_ERROR("Could not delete the save " + file->mName + ": " + reason);
    mLogin.ShowMessage("Could not delete the save " + RowText(file->mName) + ": " + reason);
  }
  // Runs after a failure too, so a file that has vanished leaves the list. The selection goes back
  // to the first row.
  Refresh();
}
