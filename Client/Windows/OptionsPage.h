#pragma once
// What the three pages of the options window share: one text object for the fixed labels, the
// "Save" button, and the settings file with the path it is saved to. A page places its drop
// lists, sliders and check boxes through the helpers here; its Save writes its keys and then
// SaveFile writes the file and tells the player. Main thread.

#include "Client/Gui/Button.h"
#include "Client/Gui/CheckBox.h"
#include "Client/Gui/DropList.h"
#include "Client/Gui/Slider.h"
#include "Client/Gui/TabItem.h"
#include "Client/Gui/TextObject.h"

#include <string>
#include <utility>
#include <vector>

class SettingsFile;

class OptionsPage : public TabItem
{
public:
  using Entries = std::vector<std::pair<int, std::string>>;

  // Writes the page's keys and saves the file.
  virtual void Save() = 0;
  void OnSaveButton(Button& button) { (void)button; Save(); }

  // The labels, then the children.
  void Render() override;

  TextObject mLabels;
  Button mSave;

protected:
  OptionsPage(SettingsFile& settings, std::string path);

  void AddLabel(const std::string& text, float x, float y);
  void PlaceList(DropList& list, GuiVector position, int rows, const Entries& entries);
  void PlaceSlider(Slider& slider, GuiVector position, float width, float minimum, float maximum, float value,
                   const char* caption);
  void PlaceCheck(CheckBox& box, GuiVector position, bool checked);
  // The key of the list's selected entry into the setting; nothing without a selection.
  void WriteSelectedKey(const char* key, const DropList& list);
  // Saves the file; prints the saved line, or a failure line when the file cannot be written.
  void SaveFile(const std::string& savedLine);

  SettingsFile& mSettings;
  std::string mPath;
};
