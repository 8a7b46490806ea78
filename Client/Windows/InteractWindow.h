#pragma once
// What the object windows of the interaction dispatcher share: a glass panel named "Interact"
// under the window's own id, registered by Open until the glass closes; the window joins the glass
// while its panel shows; the glass closing tells the server the window closed (8/255); "Exit
// Menu" closes the glass. The object's type record is the dispatcher's current target; the log
// names it each time the window shows (detail level). Main thread.

#include "Client/Gui/GuiBase.h"
#include "Client/Gui/TextObject.h"
#include "Shared/Foundation/PacketData.h"

#include <string>

class InputAction;
class InputManager;
class Interact;
class ObjectData;
struct GlassPanel;

// A text object that remembers what it shows.
struct ShownText
{
  void Place(GuiVector position) { mObject.mPosition = position; }
  // Replaces the text, drawn white at the object's position.
  void Set(const std::string& text);

  TextObject mObject;
  std::string mText;
};

class InteractWindow : public GuiBase
{
public:
  static constexpr const char* kPanelName = "Interact";

  InteractWindow(Interact& owner, InputManager& input, int panelId);
  ~InteractWindow() override;

  // Prepares and registers the panel unless it is registered, then shows it.
  void Open();
  bool IsRegistered() const { return mPanel != nullptr; }
  bool IsShown() const { return mShown; }
  GlassPanel* Panel() const { return mPanel; }

  void OnPanelShow(GlassPanel& panel);
  void OnPanelHide(GlassPanel& panel);
  void OnGlassClose(GlassPanel& panel);
  bool OnKeyAction(InputAction& action, int state) override;

protected:
  // Before the panel is registered by Open.
  virtual void Prepare() {}
  // Every Open, after the panel shows.
  virtual void Opened() {}
  virtual void Hidden() {}
  // The glass closed; the panel is gone and 8/255 sent.
  virtual void Closed() {}

  void Send(PacketData message);
  static void CloseGlass();
  // The target's type record, or null when the target is no known object type.
  const ObjectData* TargetType() const;
  // A line for the console.
  static void Tell(const std::string& text);
  // "Pick up": the request to take the object (8/1/7), then the glass closes.
  void PickUp();

  Interact& mOwner;

private:
  int mPanelId;
  GlassPanel* mPanel = nullptr;
  bool mShown = false;
  InputAction* mExitMenu;
};
