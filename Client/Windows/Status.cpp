/*
 * Keeps a rolling second of frame times and game-server traffic and turns it into on-screen text.
 * Each frame UpdateText stores the growth of the connection's totals as a sample, rewrites the
 * pages while the panel is shown, then has Roll trim and sum the samples for the FPS line. The
 * toggle key opens and closes the glass panel, whose show, hide and close callbacks attach the
 * window for drawing, switch the server's reports on or off and forget the panel. mPanelShown
 * links the two halves: it decides whether the pages are written.
 */
#include "Client/Windows/Status.h"

#include "Client/Connection/Connection.h"
#include "Client/Input/InputAction.h"
#include "Client/Input/InputManager.h"
#include "Client/State/ClientState.h"
#include "Client/Text/GuiScale.h"
#include "Client/Windows/WindowPanel.h"
#include "Client/World/VoxelOctree.h"
#include "Platform/Peer/Peer.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/ClientMessages.h"

#include <algorithm>
#include <limits>

Status* gStatus = nullptr;

namespace
{
constexpr float kClientPageX = 340.0f;
constexpr float kServerPageX = 1000.0f;
constexpr float kPageY = 100.0f;
constexpr float kOverlayX = 1760.0f;
constexpr float kOverlayY = 3.0f;
constexpr uint64_t kMebibyte = 1048576;

// Growth of a running total since the last call, which also moves the remembered total on. A total
// below the remembered one counts as no growth: going from 1500 to 40 gives 0 and remembers 40, so
// 100 next gives 60. Growth too large for 32 bits is held at the maximum instead of wrapping.
uint32_t Delta(uint64_t now, uint64_t& last)
{
  uint64_t delta = now >= last ? now - last : 0;
  last = now;
  return uint32_t(std::min<uint64_t>(delta, std::numeric_limits<uint32_t>::max()));
}

std::string Milliseconds(float seconds)
{
  // The clamp comes before the cast, because converting a float outside the integer's range is
  // undefined. The fraction is cut, not rounded: 0.0169 s shows as 16.
  return std::to_string(int64_t(std::clamp(seconds * 1000.0f, 0.0f, 1e9f)));
}

// The game server's statistics from the network; false without a connection to it.
bool ServerStatistics(PeerStatistics& statistics)
{
  const NetConnection* server = gConnection ? gConnection->mServer : nullptr;
  return server != nullptr && server->mPeer != nullptr && server->mPeer->GetStatistics(server->mGuid, statistics);
}
} // namespace

Status::Status(InputManager& input, const SettingsFile& settings)
{
  mFocusable = false;
  settings.GetBoolEx("Display FPS", mDisplayFPS);
  settings.GetBoolEx("Display Ping", mDisplayPing);
  input.GetAction("Status Menu").Subscribe(InputAction::Subscriber::Bind<&Status::OnToggleKey>(this));
}

Status::~Status()
{
  if (gInput != nullptr)
    gInput->GetAction("Status Menu").Unsubscribe(InputAction::Subscriber::Bind<&Status::OnToggleKey>(this));
  RemoveWindowPanel(mPanel);
}

Status::Rolling Status::Roll(std::deque<FrameSample>& samples)
{
  Rolling rolling;
  float total = 0.0f;
  for (size_t i = 0; i < samples.size(); ++i)
  {
    const FrameSample& sample = samples[i];
    total += sample.mTime;
    // The sample that crosses one second goes too, with the older ones behind it. Three times of
    // 0.4 s reach 1.2 at the third, so two frames count; a single frame of 1.5 s leaves none and
    // the FPS line reads 0.
    if (total > 1.0f)
    {
      samples.erase(samples.begin() + std::ptrdiff_t(i), samples.end());
      break;
    }
    ++rolling.mFrames;
    rolling.mLongestFrame = std::max(rolling.mLongestFrame, sample.mTime);
    rolling.mPacketsSent += sample.mPacketsSent;
    rolling.mPacketsReceived += sample.mPacketsReceived;
    rolling.mBytesReceived += sample.mBytesReceived;
    rolling.mBytesSent += sample.mBytesSent;
  }
  return rolling;
}

void Status::TakeSample(float dt)
{
  FrameSample sample;
  sample.mTime = dt;
  // Without a connection the sample still carries its time, so the FPS count goes on with zero
  // traffic.
  if (gConnection != nullptr)
  {
    const Connection::Traffic& traffic = gConnection->mTraffic;
    sample.mPacketsSent = Delta(traffic.mMessagesOut, mMessagesOut);
    sample.mBytesSent = Delta(traffic.mBytesOut, mBytesOut);
    sample.mPacketsReceived = Delta(traffic.mMessagesIn, mMessagesIn);
    sample.mBytesReceived = Delta(traffic.mBytesIn, mBytesIn);
  }
  mSamples.push_front(sample);
}

std::string Status::ClientPage() const
{
  std::string page;
  PeerStatistics net;
  if (ServerStatistics(net))
  {
    page += "Round Trip (Lowest): " + std::to_string(net.mLowestRoundTripMs) + "mS\n";
    page += "Round Trip:(Current) " + std::to_string(net.mLastRoundTripMs) + "mS\n";
    page += "Round Trip (Average): " + std::to_string(net.mAverageRoundTripMs) + "mS\n";
    page += "Round Trip (Game): " + std::to_string(2 * int64_t(gConnection->mHalfPing)) + "mS\n";
    page += "Packet Loss: " + FloatToString(net.mPacketLoss * 100.0f, 3) + "%\n";
    page += "Outgoing Packets: " + std::to_string(mRolling.mPacketsSent) + "\n";
    // The sums cover at most one second, so they serve as bytes per second without a division.
    page += "Outgoing Data: " + std::to_string(mRolling.mBytesSent) + "BPS\n";
    page += "Incoming Packets: " + std::to_string(mRolling.mPacketsReceived) + "\n";
    page += "Incoming Data: " + std::to_string(mRolling.mBytesReceived) + "BPS\n";
    page += "Branch Queue: " + std::to_string(gConnection->mWindows.mServerStatus.mChunkQueueLength) + "\n";
  }
  uint64_t video = gVoxelOctree ? gVoxelOctree->GetVideoMemoryUsage() : 0;
  page += "Vertex Memory usage: " + std::to_string(video / kMebibyte) + "MB\n";
  page += "Longest Frame Time: " + Milliseconds(mRolling.mLongestFrame) + "ms\n";
  return page;
}

std::string Status::ServerPage(const UserMessages::ServerStatus& server)
{
  std::string page;
  page += "Server FPS: " + std::to_string(server.mFramesPerSecond) + "\n";
  page += "Server Outgoing Data: " + std::to_string(server.mBytesSentPerSecond) + "BPS\n";
  page += "Server Outgoing Packets: " + std::to_string(server.mMessagesSentPerSecond) + "\n";
  page += "Server Outgoing Total: " + std::to_string(server.mTotalBytesSent / kMebibyte) + "MB\n";
  page += "Server Incoming Data: " + std::to_string(server.mBytesReceivedPerSecond) + "BPS\n";
  page += "Server Incoming Packets: " + std::to_string(server.mMessagesReceivedPerSecond) + "\n";
  page += "Server Incoming Total: " + std::to_string(server.mTotalBytesReceived / kMebibyte) + "MB\n";
  page += "Server Longest Frame Time: " + Milliseconds(server.mLongestFrame) + "ms\n";
  page += "Server Outgoing Backlog: " + std::to_string(server.mMostQueuedPerSecond) + "\n";
  return page;
}

void Status::WritePages()
{
  mClientPage.Clear();
  mClientPage.AddText(ClientPage(), {kClientPageX, kPageY}, kClientPageX, TextColour{});
  mServerPage.Clear();
  PeerStatistics net;
  // The page was cleared above in any case, so outside a game or without a server connection it
  // goes blank instead of keeping old figures. A true ServerStatistics also means that gConnection
  // is set.
  if (gGameState == eInGame && ServerStatistics(net))
    mServerPage.AddText(ServerPage(gConnection->mWindows.mServerStatus), {kServerPageX, kPageY}, kServerPageX,
                        TextColour{});
}

void Status::UpdateText(float dt)
{
  TakeSample(dt);
  // The client page uses mRolling as the previous frame left it, since Roll runs after it; the FPS
  // line below has this frame's sums.
  if (mPanelShown)
    WritePages();
  mRolling = Roll(mSamples);
  mFPSLine.Clear();
  mFPSLine.AddText("FPS: " + std::to_string(mRolling.mFrames), {kOverlayX, kOverlayY}, kOverlayX, TextColour{});
  // Cleared before the early return, so that no old ping stays on screen without a connection.
  mPingLine.Clear();
  PeerStatistics net;
  if (!ServerStatistics(net))
    return;
  float y = kOverlayY + mFPSLine.LineHeight() * CurrentGuiScale().mY;
  mPingLine.AddText("Ping: " + std::to_string(net.mLastRoundTripMs), {kOverlayX, y}, kOverlayX, TextColour{});
}

void Status::RenderOverlay()
{
  if (mDisplayFPS)
    mFPSLine.Render();
  if (mDisplayPing)
    mPingLine.Render();
}

bool Status::OnToggleKey(InputAction&, int state)
{
  if (state != eInputPress || gGlass == nullptr)
    return true;
  if (mPanelShown)
  {
    // A locked glass stays open, yet the key press still counts as handled.
    if (gGlass->mLockCount == 0)
    {
      mPanelShown = false;
      gGlass->Close();
    }
    return true;
  }
  // An existing panel behind another one is shown, as the party and quest keys do.
  mPanelShown = true;
  // OnGlassClose clears mPanel, so the first press after the glass closed registers the panel
  // anew.
  if (mPanel == nullptr)
    mPanel = RegisterWindowPanel<&Status::OnGlassShow, &Status::OnGlassHide, &Status::OnGlassClose>(this, kPanelName,
                                                                                                   kPanelId);
  gGlass->ShowPanel(mPanel);
  return true;
}

void Status::RequestServerStatus(bool on)
{
  // Outside a game neither request goes out, so a panel hidden after the game has ended sends no
  // "off".
  if (gGameState == eInGame && mSend.IsSet() == 0)
    mSend(Encode(eStatusRequest, StatusRequestType::eServerStatus, FlagPacket{on}));
}

void Status::OnGlassShow(GlassPanel&)
{
  AttachToGlass(*this);
  mPanelShown = true;
  RequestServerStatus(true);
}

void Status::OnGlassHide(GlassPanel&)
{
  mPanelShown = false;
  DetachFromGlass(*this);
  RequestServerStatus(false);
}

// The panel goes with the glass; the status key makes it again.
void Status::OnGlassClose(GlassPanel& panel)
{
  RemoveClosedPanel(mPanel, panel);
}

void Status::Render()
{
  mClientPage.Render();
  mServerPage.Render();
}
