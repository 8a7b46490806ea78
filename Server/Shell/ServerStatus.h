#pragma once
// The status lines the operator asks for with "Status": what the server is doing, its link to
// the announce service and its users. Any thread; the caller gathers the values under the
// engine lock.

#include <optional>
#include <string>
#include <vector>

struct ServerStatus
{
  bool mQuitting = false;
  bool mGenerating = false;
  float mProgress = 0.0f;            // new-world generation, 0 to 1
  std::optional<int> mAnnounceState; // none while the server has no announce client
  int mPort = 0;
  int mUsersInGame = 0;
};

std::vector<std::string> StatusLines(const ServerStatus& status);

// The status line of new-world generation at progress 0 to 1: "Server is generating map: 5%",
// then, from 10 percent on, "Server is generating tunnels: 90%".
std::string GenerationLine(float progress);
