#pragma once
// The help window, the glass panel "Help": the game's readme ("Vostrel Readme.txt" in the program
// folder, read once at start-up), or the description of an item or a creature that the recipes,
// the scan and the front end ask for, with a preview of a material's terrain texture. Every
// close of the glass brings the readme back. "Help" opens it and closes the glass again; "Menu Up"
// and "Menu Down" scroll it.
//
// One global instance (gHelpMenu), created at start-up. Main thread only.

#include "Client/Gui/Border.h"
#include "Client/Gui/GuiBase.h"
#include "Client/Gui/TextBox.h"
#include "Client/Gui/TextObject.h"
#include "Shared/Content/ObjectID.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class InputAction;
class InputManager;
class SettingsFile;
class SpriteBatch;
struct GlassPanel;

class HelpMenu : public GuiBase
{
public:
  static constexpr int kPanelId = 15;
  static constexpr const char* kPanelName = "Help";
  static constexpr const char* kReadmeName = "Vostrel Readme.txt";
  // A readme beyond this many bytes is cut there, with a log line.
  static constexpr size_t kMaxReadmeBytes = 1 << 20;

  HelpMenu(InputManager& input, const SettingsFile& settings, const std::string& programFolder);
  ~HelpMenu() override;

  // The readme's lines; empty, with a log line, when the file cannot be read.
  static std::vector<std::string> ReadReadme(const std::string& path);

  // Shows the readme (nothing while the window is open).
  void Open();
  bool OnHelpKey(InputAction& action, int state);
  void ShowItemInfo(ObjectID id);
  void ShowCreatureInfo(uint32_t npcType);

  void OnPanelShow(GlassPanel& panel);
  void OnPanelHide(GlassPanel& panel);
  void OnGlassClose(GlassPanel& panel);

  bool OnKeyAction(InputAction& action, int state) override;
  void Update(double dt) override;
  void Render() override;

  bool IsOpen() const { return mOpen; }
  bool HasPreview() const { return mPreview; }

  TextBox mText;
  TextObject mPreviewLabel;
  Border mPreviewBorder;
  GlassPanel* mPanel = nullptr;

private:
  // Opens the window on a description: the shown panel, an empty text and no preview.
  void StartDescription();
  void ShowReadme();
  static void DescribeItem(ObjectID id, std::vector<std::string>& lines, int32_t& previewSlice);

  bool mOpen = false;
  bool mPreview = false;
  int32_t mPreviewSlice = 0;
  std::vector<std::string> mReadme;
  InputAction* mMenuUp;
  InputAction* mMenuDown;
  std::unique_ptr<SpriteBatch> mPreviewQuad;
};

// The help window; null before start-up creates it and after shutdown.
extern HelpMenu* gHelpMenu;
