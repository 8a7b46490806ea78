#pragma once
// The "Graphics" page of the options window: resolution, multisampling, anisotropic filtering,
// video card and the quality lists, the window check boxes, the FPS and ping lines, the view
// ranges and the field of view. The FPS and ping boxes, the grass range and the field of view act
// at once; Save writes every key (a list without a selection keeps its key) and saves the file;
// the rest takes effect at the next start. Main thread.

#include "Client/Windows/OptionsPage.h"

#include <array>

class GraphicsOptions : public OptionsPage
{
public:
  // A video card name this long or longer is cut to kCardNameKept characters and "...".
  static constexpr size_t kCardNameCut = 21;
  static constexpr size_t kCardNameKept = 18;

  GraphicsOptions(SettingsFile& settings, std::string path);

  // The video card list's text for an adapter name.
  static std::string CardText(const std::string& name);

  void OnStatusToggle(CheckBox& box);
  void OnSliderChange(Slider& slider);
  void Save() override;

  DropList mResolution;
  DropList mMultisample;
  DropList mAnisotropy;
  DropList mVideoCard;
  DropList mLighting;
  DropList mEnvironment;
  DropList mTerrainTextures;
  DropList mShadowResolution;
  DropList mShadowUpdates;
  DropList mClouds;
  CheckBox mFullscreen;
  CheckBox mBorders;
  CheckBox mVsync;
  CheckBox mDisplayFPS;
  CheckBox mDisplayPing;
  Slider mViewRange;
  Slider mFloraRange;
  Slider mGrassRange;
  Slider mFieldOfView;

private:
  // The lists with their settings keys, in the order Save writes them.
  std::array<std::pair<const char*, DropList*>, 9> KeyedLists();
  void PlaceResolutions();
  void PlaceCards();
};
