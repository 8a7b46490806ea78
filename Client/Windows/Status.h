#pragma once
// The status window: measures the frames and the game-server traffic of the last second, draws
// the optional "FPS: " and "Ping: " lines in the top right corner ("Display FPS", "Display Ping",
// the options change them live), and offers the glass panel "Server Status" with the client's and
// the server's network figures. While that panel is shown in a game the server is asked for its
// status (10/0 on, and off again when the panel goes); its answers (13/0) reach the connection's
// window state, which the page reads.
//
// One global instance (gStatus), created at start-up; UpdateText runs every frame. Main thread.

#include "Client/Gui/GuiBase.h"
#include "Client/Gui/TextObject.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Callback.h"
#include "Shared/Protocol/UserMessages.h"

#include <cstdint>
#include <deque>
#include <string>

class Connection;
class InputAction;
class InputManager;
class SettingsFile;
struct GlassPanel;

class Status : public GuiBase
{
public:
  static constexpr int kPanelId = 19;
  static constexpr const char* kPanelName = "Server Status";

  // One frame's traffic and time.
  struct FrameSample
  {
    uint32_t mPacketsSent = 0;
    uint32_t mPacketsReceived = 0;
    uint32_t mBytesReceived = 0;
    uint32_t mBytesSent = 0;
    float mTime = 0.0f; // seconds
  };
  // The samples of the last second, summed; sums never wrap.
  struct Rolling
  {
    uint32_t mFrames = 0;
    float mLongestFrame = 0.0f;
    uint64_t mPacketsSent = 0;
    uint64_t mPacketsReceived = 0;
    uint64_t mBytesReceived = 0;
    uint64_t mBytesSent = 0;
  };

  Status(InputManager& input, const SettingsFile& settings);
  ~Status() override;

  // Drops the samples (newest first) from the first one whose time brings the sum above one
  // second, and sums the rest.
  static Rolling Roll(std::deque<FrameSample>& samples);
  // The client page's lines and the server page's lines, as the panel shows them.
  static std::string ServerPage(const UserMessages::ServerStatus& server);

  // Every frame: this frame's sample from the connection's traffic, the pages while the panel is
  // shown, the rolling second, the FPS and ping lines.
  void UpdateText(float dt);
  // The FPS and ping lines while their settings are on; the frame calls it while the GUI shows.
  void RenderOverlay();
  bool OnToggleKey(InputAction& action, int state);
  void OnGlassShow(GlassPanel& panel);
  void OnGlassHide(GlassPanel& panel);
  void OnGlassClose(GlassPanel& panel);
  // The two pages.
  void Render() override;

  const Rolling& LastSecond() const { return mRolling; }
  bool IsPanelShown() const { return mPanelShown; }

  bool mDisplayFPS = false;
  bool mDisplayPing = false;
  TextObject mClientPage;
  TextObject mServerPage;
  TextObject mFPSLine;
  TextObject mPingLine;
  // Sends to the game server; installed by start-up.
  Callback<void(PacketData message)> mSend;

private:
  void TakeSample(float dt);
  void WritePages();
  std::string ClientPage() const;
  void RequestServerStatus(bool on);

  std::deque<FrameSample> mSamples;
  Rolling mRolling;
  // The connection's totals at the last sample.
  uint64_t mMessagesIn = 0;
  uint64_t mBytesIn = 0;
  uint64_t mMessagesOut = 0;
  uint64_t mBytesOut = 0;
  bool mPanelShown = false;
  GlassPanel* mPanel = nullptr;
};

// The status window; null before start-up creates it and after shutdown.
extern Status* gStatus;
