#pragma once
// A window of pages switched by a row of tab captions; it lives inside the glass frame: its
// glass panel's show and hide callbacks (OnGlassShow, OnGlassHide) put it into the glass and take
// it out, and showing it again shows the page that was selected before. "Menu Left" and "Menu
// Right" step through the captions; at either end the step wraps and is left unhandled, so the
// glass also moves to its neighbouring panel. Owns its pages. Main thread.

#include "Client/Gui/GlassPanel.h"
#include "Client/Gui/GuiBase.h"
#include "Client/Gui/TabItem.h"
#include "Client/Gui/TabList.h"

#include <memory>
#include <string>
#include <vector>

class InputAction;

class TabMenu : public GuiBase
{
public:
  TabMenu();
  ~TabMenu() override;

  // Appends a page with the next tab id and its caption.
  TabItem* AddPage(std::unique_ptr<TabItem> page, const std::string& caption);
  // Hides the current page and shows the one with that id; the id becomes current even when no
  // page has it. Nothing when it is current already.
  void SelectTab(int id);
  void HideTab();
  // The tab row's selection callback.
  void OnTabSelected(ListBox& list);
  // Glass panel callbacks (the panel's object is the menu).
  void OnGlassShow(GlassPanel& panel);
  void OnGlassHide(GlassPanel& panel);
  // Points the panel's show and hide callbacks at this menu.
  void AttachToPanel(GlassPanel& panel);

  bool OnKeyAction(InputAction& action, int state) override;

  int CurrentTab() const { return mCurrentTab; }
  bool IsShownInGlass() const { return mShownInGlass; }
  TabItem* FindPage(int id) const;

  TabList mTabList;

private:
  bool mShownInGlass = false;
  int mCurrentTab = -1;
  std::vector<std::unique_ptr<TabItem>> mPages;
  InputAction* mMenuLeft;
  InputAction* mMenuRight;
};
