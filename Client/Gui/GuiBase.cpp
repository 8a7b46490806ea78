/*
 * Keeps the element tree linked in both directions and walks it for drawing, updates, input and
 * focus. Attach and RemoveChild change the child list and the child's parent pointer together, and
 * the destructor unlinks both ways as well. Input goes from the last child back to the first, the
 * reverse of drawing, and stops at the first element that returns true. Taking the focus first
 * clears the old holder by way of the descendant flags, then marks the ancestors of the new one.
 */
#include "Client/Gui/GuiBase.h"

#include "Client/Gui/GUIManager.h"

#include <algorithm>

GuiBase::~GuiBase()
{
  if (mParent != nullptr)
    mParent->RemoveChild(this);
  // Children outlive this element when their owners keep them; with the pointer cleared, their own
  // destructors do not call into a dead parent.
  for (GuiBase* child : mChildren)
    child->mParent = nullptr;
  if (gGUIManager != nullptr && gGUIManager->mCapture == this)
    gGUIManager->mCapture = nullptr;
}

bool GuiBase::OnMouseAction(GuiVector, InputAction&, int)
{
  return false;
}

bool GuiBase::OnKeyAction(InputAction&, int)
{
  return false;
}

void GuiBase::Render()
{
  for (GuiBase* child : mChildren)
    child->Render();
}

void GuiBase::Update(double dt)
{
  // Indexed: an update may add children.
  for (size_t i = 0; i < mChildren.size(); ++i)
    mChildren[i]->Update(dt);
}

void GuiBase::Attach(GuiBase* element, bool front)
{
  if (element == nullptr || element == this || element->mParent == this)
    return;
  // Going through RemoveChild keeps the element in one list only, and takes the focus from it if
  // it held it.
  if (element->mParent != nullptr)
    element->mParent->RemoveChild(element);
  if (front)
    mChildren.insert(mChildren.begin(), element);
  else
    mChildren.push_back(element);
  element->mParent = this;
}

void GuiBase::AddChild(GuiBase* element)
{
  Attach(element, false);
}

void GuiBase::AddChildFront(GuiBase* element)
{
  Attach(element, true);
}

void GuiBase::RemoveChild(GuiBase* element)
{
  if (element == nullptr)
    return;
  if (element->mHasFocus)
  {
    element->LoseFocus();
    element->mHasFocus = false;
    if (element->mDescendantFocus)
      element->ClearChildFocus();
  }
  auto it = std::find(mChildren.begin(), mChildren.end(), element);
  if (it != mChildren.end())
  {
    mChildren.erase(it);
    element->mParent = nullptr;
  }
}

void GuiBase::ClearFocus()
{
  if (mHasFocus)
  {
    LoseFocus();
    mHasFocus = false;
  }
  if (mDescendantFocus)
    ClearChildFocus();
}

void GuiBase::ClearChildFocus()
{
  mDescendantFocus = false;
  for (GuiBase* child : mChildren)
    child->ClearFocus();
}

// The nearest flagged element on the way up leads to the old holder. With A focused under P, B's
// SetFocus climbs to P, whose descendant flag is set, and clears A; the second loop then flags P
// again for B.
void GuiBase::SetFocus()
{
  if (mHasFocus)
    return;
  for (GuiBase* element = this; element != nullptr; element = element->mParent)
  {
    if (element->mDescendantFocus)
    {
      element->ClearChildFocus();
      break;
    }
    if (element->mHasFocus)
    {
      element->ClearFocus();
      break;
    }
  }
  mHasFocus = true;
  for (GuiBase* element = mParent; element != nullptr; element = element->mParent)
    element->mDescendantFocus = true;
  // Called last, so an override already sees the flags of the whole ancestor chain in place.
  GainFocus();
}

bool GuiBase::FocusFirst()
{
  if (mFocusable)
  {
    SetFocus();
    return true;
  }
  for (size_t i = 0; i < mChildren.size(); ++i)
    if (mChildren[i]->FocusFirst())
      return true;
  return false;
}

bool GuiBase::FocusFromChild(size_t index)
{
  for (; index < mChildren.size(); ++index)
  {
    GuiBase* child = mChildren[index];
    if (child->mFocusable)
    {
      child->SetFocus();
      return true;
    }
    for (size_t j = 0; j < child->mChildren.size(); ++j)
      if (child->mChildren[j]->FocusFirst())
        return true;
  }
  return false;
}

// Searches below the holder first, then the siblings after it. With children A, B, C and the focus
// on B, B's descendants are tried, then C; if both fail, false lets the level above go on with its
// own next sibling.
bool GuiBase::FocusNext()
{
  if (mHasFocus)
    return FocusFromChild(0);
  for (bool descendant : {false, true})
  {
    auto holder = std::find_if(mChildren.begin(), mChildren.end(), [descendant](const GuiBase* child) {
      return descendant ? child->mDescendantFocus : child->mHasFocus;
    });
    if (holder == mChildren.end())
      continue;
    if ((*holder)->FocusNext())
      return true;
    if (FocusFromChild(size_t(holder - mChildren.begin()) + 1))
      return true;
  }
  return false;
}

bool GuiBase::Contains(GuiVector point) const
{
  return point.mX > mPosition.mX && point.mX < mPosition.mX + mSize.mX && point.mY > mPosition.mY &&
         point.mY < mPosition.mY + mSize.mY;
}

bool GuiBase::DispatchMouseAction(GuiVector position, InputAction& action, int state)
{
  // The size is checked again because a handler may remove children during the walk. Children are
  // asked before this element's rectangle is tested, so they can be hit outside it.
  for (size_t i = mChildren.size(); i-- > 0;)
    if (i < mChildren.size() && mChildren[i]->DispatchMouseAction(position, action, state))
      return true;
  return Contains(position) && OnMouseAction(position, action, state);
}

bool GuiBase::DispatchKeyAction(InputAction& action, int state)
{
  for (size_t i = mChildren.size(); i-- > 0;)
    if (i < mChildren.size() && mChildren[i]->DispatchKeyAction(action, state))
      return true;
  return OnKeyAction(action, state);
}
