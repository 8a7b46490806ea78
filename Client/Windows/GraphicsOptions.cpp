/*
 * Builds the graphics page from tables of lists, check boxes and sliders and stores the choices in
 * the settings. Start values come from the settings, except the sample count and the resolution,
 * which come from the running graphics. The two status boxes, the field of view and the grass
 * range act at once through callbacks; the other controls wait for Save. Save also hands the view
 * and flora ranges to the running graphics, and its message asks for a restart for the rest.
 */
#include "Client/Windows/GraphicsOptions.h"

#include "Client/Render/Graphics.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SoftwareRendererProfile.h"
#include "Client/Sky/Grass.h"
#include "Client/Windows/Status.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/Foundation/SettingsFile.h"

#include <algorithm>

namespace
{
// The number is the key that selects an entry and is written to the settings; the text is only
// shown.
const OptionsPage::Entries kSampleCounts = {{1, "Disabled"}, {2, "2X"}, {4, "4X"}, {8, "8X"}, {16, "16X"}};
const OptionsPage::Entries kQualities = {{0, "High"}, {1, "Medium"}, {2, "Low"}, {3, "Very Low"}};

// The multisample counts the device can draw with; all of them without a device.
OptionsPage::Entries SupportedSampleCounts()
{
  OptionsPage::Entries entries;
  // Count 1 is kept without asking the device, so the list is never empty. A device that supports
  // just 2 and 4 gives "Disabled", "2X" and "4X".
  for (const auto& entry : kSampleCounts)
    if (entry.first == 1 || gDevice == nullptr || gDevice->SupportsSamples(eGfxFormatR8G8B8A8UnormSrgb, uint32_t(entry.first)))
      entries.push_back(entry);
  return entries;
}
} // namespace

GraphicsOptions::GraphicsOptions(SettingsFile& settings, std::string path)
    : OptionsPage(settings, std::move(path))
{
  // One row of the table below: the label and its place, the list to fill, its visible rows, its
  // entries and the key selected at the start.
  struct ListPlace
  {
    const char* mLabel;
    GuiVector mLabelAt;
    DropList* mList;
    int mRows;
    Entries mEntries;
    int mInitial;
  };
  // Clamping keeps a stored number within the keys on offer: an environment mapping of 7 selects
  // 3, "Off". For anisotropy a stored 0 becomes 1, "Disabled".
  const ListPlace lists[] = {
    {"Multisampling:", {400, 210}, &mMultisample, 6, SupportedSampleCounts(), gGraphics ? gGraphics->mMsaaCount : 1},
    {"Anisotropic Filtering:", {400, 280}, &mAnisotropy, 6, kSampleCounts,
     std::max(settings.GetInt("Anisotropic Filtering"), 1)},
    {"Lighting Quality:", {900, 210}, &mLighting, 6, kQualities, std::clamp(settings.GetInt("Lighting Quality"), 0, 2)},
    {"Environment Mapping:", {900, 280}, &mEnvironment, 6, {{0, "High"}, {1, "Medium"}, {2, "Low"}, {3, "Off"}},
     std::clamp(settings.GetInt("Environment Mapping"), 0, 3)},
    {"Terrain Texture Quality:", {900, 350}, &mTerrainTextures, 6, kQualities,
     std::clamp(settings.GetInt("Terrain Texture Quality"), 0, 3)},
    {"Shadow Resolution:", {900, 420}, &mShadowResolution, 6,
     {{4096, "High"}, {2048, "Medium"}, {1024, "Low"}, {512, "Very Low"}}, settings.GetInt("Shadow Resolution")},
    {"Shadow Update Frequency:", {900, 490}, &mShadowUpdates, 6,
     {{0, "Always"}, {1, "Normal"}, {2, "Low"}, {3, "Very low"}}, settings.GetInt("Shadow Update Frequency")},
    {"Cloud Resolution:", {900, 560}, &mClouds, 6, {{1, "High"}, {2, "Medium"}, {4, "Low"}, {8, "Very Low"}},
     settings.GetInt("Cloud Resolution")},
  };
  // Lower lists first: an open list draws over the ones below it.
  for (auto it = std::rbegin(lists); it != std::rend(lists); ++it)
  {
    AddLabel(it->mLabel, it->mLabelAt.mX, it->mLabelAt.mY);
    // The list sits 30 below its label: a label at y 210 puts it at 240.
    PlaceList(*it->mList, {it->mLabelAt.mX, it->mLabelAt.mY + 30.0f}, it->mRows, it->mEntries);
    // Selecting by key needs the entries, so it follows PlaceList.
    it->mList->SelectKey(it->mInitial);
  }
  // These two lists stand at y 170, above those placed so far, so they come after them to keep the
  // same drawing order.
  PlaceCards();
  PlaceResolutions();

  // The name serves both as the settings key and, with a colon, as the label, so rewording a label
  // here would read another setting. Save has its own table with the same keys.
  const std::pair<const char*, CheckBox*> checks[] = {{"Fullscreen", &mFullscreen},   {"Window Borders", &mBorders},
                                                      {"Vsync", &mVsync},             {"Display FPS", &mDisplayFPS},
                                                      {"Display Ping", &mDisplayPing}};
  float y = 350.0f;
  for (const auto& [key, box] : checks)
  {
    AddLabel(std::string(key) + ":", 400.0f, y);
    PlaceCheck(*box, {749.0f, y}, settings.GetBool(key));
    y += 40.0f;
  }
  // Only the status boxes act at once; the other three are read at Save.
  for (CheckBox* box : {&mDisplayFPS, &mDisplayPing})
    box->mCallback = Callback<void(CheckBox&)>::Bind<&GraphicsOptions::OnStatusToggle>(this);

  PlaceSlider(mViewRange, {400, 580}, 390, 100, 1200, settings.GetFloat("Viewing Range"), "View Range: ");
  PlaceSlider(mFloraRange, {400, 650}, 390, 100, 1200, settings.GetFloat("Viewing Range Flora"), "Flora View Range: ");
  PlaceSlider(mGrassRange, {400, 720}, 390, 0, 300, settings.GetFloat("Viewing Range Grass"), "Grass View Range: ");
  PlaceSlider(mFieldOfView, {900, 660}, 390, 45, 110, settings.GetFloat("FOV"), "Field of View: ");
  // The view and flora ranges get no callback and take effect in Save.
  for (Slider* slider : {&mGrassRange, &mFieldOfView})
    slider->mCallback = Callback<void(Slider&)>::Bind<&GraphicsOptions::OnSliderChange>(this);
}

std::string GraphicsOptions::CardText(const std::string& name)
{
  // A name of exactly kCardNameCut characters is already shortened.
  return name.size() >= kCardNameCut ? name.substr(0, kCardNameKept) + "..." : name;
}

void GraphicsOptions::PlaceCards()
{
  // Key -1 means automatic choice; the other keys are positions in mAdapters. Without graphics
  // only the automatic entry is offered.
  Entries cards = {{-1, "Auto detect best"}};
  if (gGraphics != nullptr)
    for (size_t i = 0; i < gGraphics->mAdapters.size(); ++i)
      cards.emplace_back(int(i), CardText(gGraphics->mAdapters[i].mDescription));
  AddLabel("Video Card:", 900, 140);
  PlaceList(mVideoCard, {900, 170}, 6, cards);
  mVideoCard.SelectKey(mSettings.GetInt("Video Card"));
}

void GraphicsOptions::PlaceResolutions()
{
  Entries modes;
  if (gGraphics != nullptr)
    for (size_t i = 0; i < gGraphics->mDisplayModes.size(); ++i)
    {
      const DisplayModeInfo& mode = gGraphics->mDisplayModes[i];
      // The key is the position in mDisplayModes, which Save uses to find the width and height
      // again.
      modes.emplace_back(int(i), std::to_string(mode.mWidth) + "x" + std::to_string(mode.mHeight));
    }
  AddLabel("Resolution:", 400, 140);
  PlaceList(mResolution, {400, 170}, 5, modes);
  // The current size is matched by text, so it must be written in the same form as the entries,
  // such as 1920x1080.
  if (gGraphics != nullptr)
    mResolution.SelectText(std::to_string(gGraphics->mClientWidth) + "x" + std::to_string(gGraphics->mClientHeight));
}

// Pairs the lists with the settings keys that Save writes. Resolution is absent because it is
// stored as a width and a height; a further list needs an entry here and a larger array size.
std::array<std::pair<const char*, DropList*>, 9> GraphicsOptions::KeyedLists()
{
  return {{{"Multisample", &mMultisample},
           {"Anisotropic Filtering", &mAnisotropy},
           {"Lighting Quality", &mLighting},
           {"Environment Mapping", &mEnvironment},
           {"Terrain Texture Quality", &mTerrainTextures},
           {"Shadow Resolution", &mShadowResolution},
           {"Shadow Update Frequency", &mShadowUpdates},
           {"Cloud Resolution", &mClouds},
           {"Video Card", &mVideoCard}}};
}

void GraphicsOptions::OnStatusToggle(CheckBox&)
{
  if (gStatus == nullptr)
    return;
  // Both flags are copied whichever box was clicked.
  gStatus->mDisplayFPS = mDisplayFPS.IsChecked();
  gStatus->mDisplayPing = mDisplayPing.IsChecked();
}

void GraphicsOptions::OnSliderChange(Slider&)
{
  if (gGraphics != nullptr)
  {
    gGraphics->mFovSetting = mFieldOfView.mValue;
    // While the client area has no size, only mFovSetting takes the new value and the projection
    // is left alone.
    if (gGraphics->mClientWidth > 0 && gGraphics->mClientHeight > 0)
      gGraphics->SetFieldOfView(mFieldOfView.mValue);
  }
  if (gGrass != nullptr)
    gGrass->SetRange(mGrassRange.mValue);
}

void GraphicsOptions::Save()
{
  // With no selected mode, no graphics or an index beyond the modes, the stored width and height
  // stay as they are. A negative key turns into a huge size_t and fails the same test.
  if (const ListItem* mode = mResolution.mList.GetSelectedItem(); mode != nullptr && gGraphics != nullptr &&
                                                                  size_t(mode->mKey) < gGraphics->mDisplayModes.size())
  {
    mSettings.SetInt("Screen Width", gGraphics->mDisplayModes[size_t(mode->mKey)].mWidth);
    mSettings.SetInt("Screen Height", gGraphics->mDisplayModes[size_t(mode->mKey)].mHeight);
  }
  for (const auto& [key, list] : KeyedLists())
    WriteSelectedKey(key, *list);
  const std::pair<const char*, CheckBox*> checks[] = {{"Fullscreen", &mFullscreen},   {"Vsync", &mVsync},
                                                      {"Display FPS", &mDisplayFPS}, {"Display Ping", &mDisplayPing},
                                                      {"Window Borders", &mBorders}};
  for (const auto& [key, box] : checks)
    mSettings.SetBool(key, box->IsChecked());
  mSettings.SetFloat("Viewing Range", mViewRange.mValue);
  mSettings.SetFloat("Viewing Range Flora", mFloraRange.mValue);
  mSettings.SetFloat("Viewing Range Grass", mGrassRange.mValue);
  if (gGraphics != nullptr)
  {
    gGraphics->mViewingRange = mViewRange.mValue;
    // The squares are stored beside the ranges and must change with them: a range of 300 needs
    // 90000.
    gGraphics->mViewingRangeSquared = mViewRange.mValue * mViewRange.mValue;
    gGraphics->mFloraRange = mFloraRange.mValue;
    gGraphics->mFloraRangeSquared = mFloraRange.mValue * mFloraRange.mValue;
    // Called once the new ranges are in place.
    gGraphics->SendViewRange();
  }
  // The slider has already applied the field of view; here it is only stored.
  mSettings.SetFloat("FOV", mFieldOfView.mValue);
  // The lighter start values shown on a software renderer are the player's own once saved.
  if (gGraphics != nullptr && gGraphics->mSoftwareProfileApplied)
    mSettings.SetBool(SoftwareRendererProfile::kFullQualityKey, true);
  // The file is written last, so that it contains all values set above.
  SaveFile("Graphics settings saved, Restart Vostrel to apply.");
}
