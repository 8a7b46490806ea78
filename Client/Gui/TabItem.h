#pragma once
// One page of a TabMenu: shown as the menu's child while its caption is selected. The tab id is
// the caption position that selects it. Pages are told when they are shown and hidden.

#include "Client/Gui/GuiBase.h"

class TabItem : public GuiBase
{
public:
  virtual void OnShow() {}
  virtual void OnHide() {}

  int mTabId = 0;

protected:
  TabItem() = default;
};
