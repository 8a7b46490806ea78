#pragma once
// The options window, the glass panel "Options": the "Graphics", "Audio" and "Gameplay" pages,
// built once at start-up from the settings and the live subsystems; each saves "Vostrel.cfg".
// The pause menu and the front end open it; every close of the glass takes its panel away and
// the next Open registers it again, showing the pages as they were left.
//
// One global instance (gOptionsMenu), created at start-up. Main thread only.

#include "Client/Gui/TabMenu.h"

#include <string>

class GameOptions;
class GraphicsOptions;
class SettingsFile;
class SoundOptions;

class OptionsMenu : public TabMenu
{
public:
  static constexpr int kPanelId = 16;
  static constexpr const char* kPanelName = "Options";

  // The settings and the file they are saved to.
  OptionsMenu(SettingsFile& settings, const std::string& path);
  ~OptionsMenu() override;

  // Registers the panel when it is gone, then shows it.
  void Open();
  void OnGlassClose(GlassPanel& panel);

  GlassPanel* Panel() const { return mPanel; }

  GraphicsOptions* mGraphics;
  SoundOptions* mSound;
  GameOptions* mGame;

private:
  void Register();

  GlassPanel* mPanel = nullptr;
};

// The options window; null before start-up creates it and after shutdown.
extern OptionsMenu* gOptionsMenu;
