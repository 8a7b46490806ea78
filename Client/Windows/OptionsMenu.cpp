/*
 * Builds the three option pages and ties their tab window to a glass panel that may come and go.
 * The pages belong to the window and outlive the panel, so mPanel is null between a close and the
 * next Open, which registers it again before showing it.
 */
#include "Client/Windows/OptionsMenu.h"

#include "Client/Windows/GameOptions.h"
#include "Client/Windows/GraphicsOptions.h"
#include "Client/Windows/SoundOptions.h"
#include "Client/Windows/WindowPanel.h"

OptionsMenu* gOptionsMenu = nullptr;

// The members initialise in their declared order, which is also the order the pages are added in.
OptionsMenu::OptionsMenu(SettingsFile& settings, const std::string& path)
    : mGraphics(static_cast<GraphicsOptions*>(AddPage(std::make_unique<GraphicsOptions>(settings, path), "Graphics")))
    , mSound(static_cast<SoundOptions*>(AddPage(std::make_unique<SoundOptions>(settings, path), "Audio")))
    , mGame(static_cast<GameOptions*>(AddPage(std::make_unique<GameOptions>(settings, path), "Gameplay")))
{
  mFocusable = false;
  mTabList.mList.mSelection = 0;
  Register();
}

OptionsMenu::~OptionsMenu()
{
  RemoveWindowPanel(mPanel);
}

void OptionsMenu::Register()
{
  mPanel = RegisterWindowPanel<&TabMenu::OnGlassShow, &TabMenu::OnGlassHide, &OptionsMenu::OnGlassClose>(
    this, kPanelName, kPanelId);
}

void OptionsMenu::Open()
{
  if (mPanel == nullptr)
    Register();
  if (gGlass != nullptr && mPanel != nullptr)
    gGlass->ShowPanel(mPanel);
}

void OptionsMenu::OnGlassClose(GlassPanel& panel)
{
  RemoveClosedPanel(mPanel, panel);
}
