// The front end's server list: the service's entries, the grid rebuilt from them each frame, the
// pings, and the join of a listed server through the NAT punchthrough.
#include "Client/FrontEnd/Login.h"

#include "Client/Connection/Connection.h"
#include "Client/Console/Console.h"
#include "Shared/Foundation/ErrorLog.h"

#include <cstdio>

namespace
{
// "0.68" for version 68.
void VersionText(int32_t version, std::string& text)
{
  char digits[32];
  std::snprintf(digits, sizeof(digits), "%.2f", double(version) * 0.01);
  text = digits;
}
} // namespace

void Login::AddServer(ServerListEntry entry)
{
  if (mServerList.size() >= kMaxServers)
  {
    if (!mServerListCut)
      LOG_WARNING("The announce service lists more than " + std::to_string(kMaxServers) + " servers: the rest is left out");
    mServerListCut = true;
    return;
  }
  mServerList.push_back(std::move(entry));
}

void Login::ClearServerList()
{
  mServerList.clear();
  mServerListCut = false;
}

// A list that ends while the front end is elsewhere (joining, back on the menu) changes no screen.
void Login::OnServerListDone()
{
  if (mState != eListDownload && mState != eList)
    return;
  SetStatus("");
  if (mState != eList)
  {
    mState = eList;
    for (GuiBase* child : std::initializer_list<GuiBase*>{&mServerGrid, &mDescription, &mRefreshButton, &mListBackButton})
      AddChild(child);
    mServerGrid.SetFocus();
  }
  PingServers();
}

void Login::PingServers()
{
  Peer* peer = gConnection->mNetwork.GetPeer();
  if (peer == nullptr)
    return;
  for (const ServerListEntry& entry : mServerList)
    peer->Ping(Connection::HostOf(entry), entry.mPort);
}

// The rows keep their strings from frame to frame, so a steady list allocates nothing.
void Login::RefreshServerGrid()
{
  std::vector<std::vector<std::string>>& rows = mServerGrid.mRows;
  rows.resize(mServerList.size());
  for (size_t i = 0; i < mServerList.size(); ++i)
  {
    const ServerListEntry& entry = mServerList[i];
    std::vector<std::string>& row = rows[i];
    row.resize(4);
    row[0] = entry.mName;
    VersionText(entry.mVersion, row[1]);
    row[2] = std::to_string(entry.mUsers);
    row[3] = entry.mPing != 0 ? std::to_string(entry.mPing) : "N/A";
  }
  mDescription.Clear();
  int selected = mServerGrid.mSelection;
  if (selected >= 0 && size_t(selected) < mServerList.size())
    mDescription.AddText(mServerList[size_t(selected)].mDescription);
  mDescription.Refresh();
}

void Login::JoinServer(GridBox& grid, int)
{
  int row = grid.mSelection;
  if (mState != eList || row < 0 || size_t(row) >= mServerList.size())
    return;
  const ServerListEntry& entry = mServerList[size_t(row)];
  if (entry.mVersion != kVersion)
  {
    gConsole->AddLongItem("Server/Client version mismatch. Server: 0." + std::to_string(entry.mVersion) +
                            " Client: 0." + std::to_string(kVersion),
                          gConsole->DefaultDisplayTime(), false);
    return;
  }
  mJoining = entry;
  mState = eConnecting;
  SetStatus("Connecting to server...");
  ShowStatusLine();
  for (GuiBase* child : std::initializer_list<GuiBase*>{&mDescription, &mServerGrid, &mRefreshButton})
    RemoveChild(child);
  gConnection->mNatPunchthrough = Callback<void(bool)>::Bind<&Login::NatPunchthrough>(this);
  if (!gConnection->OpenNat(mJoining.mGuid))
    NatPunchthrough(false);
}

// The log lines keep the place they have always named, which log readers look for.
void Login::NatPunchthrough(bool success)
{
  gConnection->mNatPunchthrough = {};
  if (mState != eConnecting)
    return;
  if (success)
  {
    LeaveAnnounce();
    gConnection->ConnectToGameServer(mJoining, true);
    ErrorLog::Write("Login.cpp", "Login::NatPunchthrough", 588, ErrorLog::eInformation, "NAT punchthrough success");
    return;
  }
  OnConnectFailed();
  ErrorLog::Write("Login.cpp", "Login::NatPunchthrough", 595, ErrorLog::eInformation, "NAT punchthrough failed");
}

void Login::OnListButton(Button& button)
{
  if (&button == &mRefreshButton)
    gConnection->RequestServerList();
  else if (&button == &mListBackButton)
  {
    LeaveAnnounce();
    ShowFront();
  }
}

void Login::LeaveAnnounce()
{
  gConnection->CloseAnnounce();
}
