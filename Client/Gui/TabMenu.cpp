/*
 * Shows one page at a time as a child, following the selection of the tab row. A key step changes
 * the list's selection, whose callback leads through OnTabSelected to SelectTab, which swaps the
 * pages. Hiding the menu resets the current tab but leaves the list's selection, from which the
 * next show restores the page.
 */
#include "Client/Gui/TabMenu.h"

#include "Client/Gui/GUIGlass.h"
#include "Client/Input/InputManager.h"

TabMenu::TabMenu()
    : mMenuLeft(&gInput->GetAction("Menu Left"))
    , mMenuRight(&gInput->GetAction("Menu Right"))
{
  mTabList.mPosition = {290.0f, 85.0f};
  mTabList.mSize = {1282.0f, 850.0f};
  // The first tab starts at 290 + 50 = 340, so the captions at 360 sit 20 units into their tabs.
  mTabList.mList.SetRect({360.0f, 102.0f}, {1282.0f, 850.0f});
  mTabList.mFirstTabOffset = 50.0f;
  mTabList.mList.mSelectCallback = Callback<void(ListBox&)>::Bind<&TabMenu::OnTabSelected>(this);
  AddChild(&mTabList);
}

TabMenu::~TabMenu() = default;

TabItem* TabMenu::AddPage(std::unique_ptr<TabItem> page, const std::string& caption)
{
  // The id equals the item's index in the list, and OnTabSelected passes that index as an id, so
  // pages and items must keep the same order.
  page->mTabId = int(mPages.size());
  mTabList.mList.mItems.push_back(ListItem{page->mTabId, caption, 0});
  mPages.push_back(std::move(page));
  return mPages.back().get();
}

TabItem* TabMenu::FindPage(int id) const
{
  for (const auto& page : mPages)
    if (page->mTabId == id)
      return page.get();
  return nullptr;
}

void TabMenu::SelectTab(int id)
{
  if (id == mCurrentTab)
    return;
  HideTab();
  if (TabItem* page = FindPage(id))
  {
    AddChild(page);
    page->OnShow();
  }
  // Set last, so CurrentTab() is still -1 while the page's OnShow runs.
  mCurrentTab = id;
}

void TabMenu::HideTab()
{
  // Ids start at 0, so with -1 as the current tab no page is found and a second call does nothing.
  if (TabItem* page = FindPage(mCurrentTab))
  {
    page->OnHide();
    RemoveChild(page);
  }
  mCurrentTab = -1;
}

void TabMenu::OnTabSelected(ListBox& list)
{
  SelectTab(list.mSelection);
}

void TabMenu::OnGlassShow(GlassPanel&)
{
  if (gGlass != nullptr)
    gGlass->AddChild(this);
  mShownInGlass = true;
  SelectTab(mTabList.mList.mSelection);
}

void TabMenu::OnGlassHide(GlassPanel&)
{
  HideTab();
  if (Parent() != nullptr)
    Parent()->RemoveChild(this);
  mShownInGlass = false;
  // A focused edit box gives up its character listener.
  ClearFocus();
}

void TabMenu::AttachToPanel(GlassPanel& panel)
{
  panel.mOnShow = Callback<void(GlassPanel&)>::Bind<&TabMenu::OnGlassShow>(this);
  panel.mOnHide = Callback<void(GlassPanel&)>::Bind<&TabMenu::OnGlassHide>(this);
}

bool TabMenu::OnKeyAction(InputAction& action, int state)
{
  if (&action != mMenuLeft && &action != mMenuRight)
    return false;
  if (state != eInputPress && state != eInputRepeat)
    return true;
  // A wrapping step has already switched the page when false is returned: with three tabs and the
  // last selected, "Menu Right" shows the first.
  bool wrapped = &action == mMenuLeft ? mTabList.mList.SelectPrevious() : mTabList.mList.SelectNext();
  return !wrapped;
}
