/*
 * Gives the option pages their common controls and their way to disk. A page places its controls
 * with the helpers; pressing "Save" runs the page's own Save, which can put values into mSettings
 * with WriteSelectedKey and then call SaveFile.
 */
#include "Client/Windows/OptionsPage.h"

#include "Client/Console/Console.h"
#include "Shared/Foundation/SettingsFile.h"

#include <algorithm>

OptionsPage::OptionsPage(SettingsFile& settings, std::string path)
    : mSettings(settings)
    , mPath(std::move(path))
{
  mFocusable = false;
  mSave.Place({400.0f, 790.0f}, "Save");
  mSave.mCallback = Callback<void(Button&)>::Bind<&OptionsPage::OnSaveButton>(this);
  AddChild(&mSave);
}

void OptionsPage::Render()
{
  mLabels.Render();
  GuiBase::Render();
}

void OptionsPage::AddLabel(const std::string& text, float x, float y)
{
  mLabels.AddText(text, {x, y}, x, TextColour{});
}

void OptionsPage::PlaceList(DropList& list, GuiVector position, int rows, const Entries& entries)
{
  // Old entries go first, so placing a list again does not double them.
  list.mList.mItems.clear();
  for (const auto& [key, text] : entries)
    list.mList.mItems.push_back(ListItem{key, text, 0});
  list.SetPosition(position, rows);
  AddChild(&list);
}

// With a range of 0 to 1, a stored 5 shows as 1 and a NaN as 0, because NaN fails the comparison
// with the minimum. A null caption leaves the label and the value text untouched.
void OptionsPage::PlaceSlider(Slider& slider, GuiVector position, float width, float minimum, float maximum,
                              float value, const char* caption)
{
  slider.SetRect(position, width);
  if (caption != nullptr)
  {
    slider.mLabel = caption;
    slider.mShowValueText = true;
  }
  // A stored value outside the range (or not a number) shows at the nearer end.
  slider.SetRange(minimum, maximum, value >= minimum ? std::min(value, maximum) : minimum);
  AddChild(&slider);
}

void OptionsPage::PlaceCheck(CheckBox& box, GuiVector position, bool checked)
{
  box.mPosition = position;
  box.mSize = {32.0f, 32.0f};
  box.SetChecked(checked);
  AddChild(&box);
}

// Stores the entry's key, not its position in the list, so reordering entries keeps saved settings
// valid.
void OptionsPage::WriteSelectedKey(const char* key, const DropList& list)
{
  if (const ListItem* item = list.mList.GetSelectedItem())
    mSettings.SetInt(key, item->mKey);
}

void OptionsPage::SaveFile(const std::string& savedLine)
{
  bool saved = mSettings.SaveSettings(mPath);
  if (gConsole != nullptr)
    gConsole->AddItem(saved ? savedLine : "Could not save the settings to " + mPath + "; nothing was changed on disk.");
}
