/*
 * Turns a snapshot of the server's state into the text lines shown to the operator. StatusLines
 * picks which lines apply, and GenerationLine words the progress of a new world on its own so that
 * other code can use the same text.
 */
#include "Server/Shell/ServerStatus.h"

#include "Shared/Foundation/TextHelpers.h"

namespace
{
constexpr float kTerrainShare = 0.1f; // generation progress below this is the terrain pass

void AddAnnounceLines(int state, int port, std::vector<std::string>& lines)
{
  switch (state)
  {
  case 0:
    lines.push_back("Connecting to Announce Server");
    break;
  case 1:
    lines.push_back("Connected to Announce Server, verifying connection");
    break;
  case 2:
    lines.push_back("Reconnecting to Announce Server");
    break;
  case 4:
    lines.push_back("Connected to Announce Server");
    break;
  case 5:
    lines.push_back("Failed to verify connection.");
    lines.push_back("Please ensure port " + std::to_string(port) + " is correctly forwarded");
    break;
  case 6:
    lines.push_back("Single Player Server");
    break;
  // State 3 and unknown numbers end here.
  default:
    lines.push_back("Failed to connect to Announce Server");
    break;
  }
}
} // namespace

std::vector<std::string> StatusLines(const ServerStatus& status)
{
  std::vector<std::string> lines;
  if (status.mQuitting)
    lines.push_back("Server is exiting");
  if (status.mGenerating)
  {
    // Generation ends the list early: the announce and user lines are left out, while an exit line
    // added above stays.
    lines.push_back(GenerationLine(status.mProgress));
    return lines;
  }
  if (status.mAnnounceState)
    AddAnnounceLines(*status.mAnnounceState, status.mPort, lines);
  lines.push_back("Current Users: " + std::to_string(status.mUsersInGame));
  return lines;
}

std::string GenerationLine(float progress)
{
  std::string percent = FloatToString(progress * 100.0f, 0) + "%";
  // The raw fraction decides the wording, not the printed percentage: 0.5 gives "Server is
  // generating tunnels: 50%".
  if (progress < kTerrainShare)
    return "Server is generating map: " + percent;
  return "Server is generating tunnels: " + percent;
}
