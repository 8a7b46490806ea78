#pragma once
// An element of the interface tree. Every window, widget and text derives from it; the one
// GUIManager is the root. Positions are absolute GUI units (1920 x 1080, y down), not relative
// to the parent. Later children draw on top and are hit first; a parent does not clip its
// children. The child list does not own: owners create and destroy their elements (mostly as
// members). An element has at most one parent: adding it elsewhere moves it, and destroying it
// detaches it from its parent and its children, and releases the pointer capture.
// Keyboard focus is one flag per tree; every ancestor of the focused element has its
// descendant-focus flag set. Main thread only.

#include <cstddef>
#include <vector>

class InputAction;

struct GuiVector
{
  float mX = 0.0f;
  float mY = 0.0f;
};

class GuiBase
{
public:
  GuiBase() = default;
  virtual ~GuiBase();
  GuiBase(const GuiBase&) = delete;
  GuiBase& operator=(const GuiBase&) = delete;

  virtual void GainFocus() {}
  virtual void LoseFocus() {}
  // A pointer action at position (GUI units) inside the element; true when handled.
  virtual bool OnMouseAction(GuiVector position, InputAction& action, int state);
  // A key action offered to every element of the tree; true when handled.
  virtual bool OnKeyAction(InputAction& action, int state);
  // Draws the children in list order.
  virtual void Render();
  // dt in seconds; updates the children in list order.
  virtual void Update(double dt);

  // Appends the element (moving it from another parent); nothing when it already is a child.
  void AddChild(GuiBase* element);
  // As AddChild, as the first child (drawn first, hit last).
  void AddChildFront(GuiBase* element);
  // Takes the focus from the element itself (not from its descendants), removes it from the list
  // and clears its parent.
  void RemoveChild(GuiBase* element);
  void ClearFocus();
  void ClearChildFocus();
  void SetFocus();
  // The element or the first focusable one below it takes the focus; false when none can.
  bool FocusFirst();
  // Moves the focus forward in depth-first order below this element, never wrapping; false at
  // the end.
  bool FocusNext();
  // Children from the last to the first, then the element's own rectangle (strict edges).
  bool DispatchMouseAction(GuiVector position, InputAction& action, int state);
  // Children from the last to the first, then the element itself; focus does not filter. A window
  // whose children share a key may route it first.
  virtual bool DispatchKeyAction(InputAction& action, int state);

  // Strictly inside the element's rectangle.
  bool Contains(GuiVector point) const;
  GuiBase* Parent() const { return mParent; }
  const std::vector<GuiBase*>& Children() const { return mChildren; }

  GuiVector mSize;
  GuiVector mPosition;
  bool mHasFocus = false;
  bool mDescendantFocus = false;
  bool mFocusable = true;

private:
  void Attach(GuiBase* element, bool front);
  // FocusNext's step among the children from index on: the first focusable child or element
  // below it takes the focus.
  bool FocusFromChild(size_t index);

  std::vector<GuiBase*> mChildren;
  GuiBase* mParent = nullptr;
};

// Swallows every pointer action over its rectangle that no element above it takes.
class MouseBlock : public GuiBase
{
public:
  bool OnMouseAction(GuiVector, InputAction&, int) override { return true; }
};
