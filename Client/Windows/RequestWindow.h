#pragma once
// The question another player's invitation asks: "Request from <name>" and whether to join the
// party or to trade, with "Yes" and "No" (focused). It shows as the glass panel "Request" (id 17);
// a second invitation while one is shown is answered busy (8/1/9) and dropped. Answering removes
// the panel, or closes the glass when the glass was closed as the invitation arrived. Main thread.

#include "Client/Gui/Border.h"
#include "Client/Gui/Button.h"
#include "Client/Gui/GuiBase.h"
#include "Client/Windows/InteractWindow.h"

#include <cstdint>

class Interact;

class RequestWindow : public GuiBase
{
public:
  static constexpr int kPanelId = 17;
  static constexpr const char* kPanelName = "Request";

  explicit RequestWindow(Interact& owner);
  ~RequestWindow() override;

  // An invitation of that kind (0 party, 1 trade) from the user.
  void Initialize(uint8_t requestType, int32_t requesterId);
  void OnAnswer(Button& button);
  void OnPanelShow(GlassPanel& panel);
  void OnPanelHide(GlassPanel& panel);
  void OnGlassClose(GlassPanel& panel);
  // The text, the frame, then the buttons.
  void Render() override;

  bool IsPending() const { return mPending; }
  GlassPanel* Panel() const { return mPanel; }
  const std::string& Text() const { return mText.mText; }

  Button mYes;
  Button mNo;

private:
  Interact& mOwner;
  Border mFrame;
  ShownText mText;
  uint8_t mRequestType = 0;
  int32_t mRequestOwnerID = 0;
  bool mPending = false;
  bool mCloseGlassAfter = false;
  GlassPanel* mPanel = nullptr;
};
