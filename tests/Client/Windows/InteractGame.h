#pragma once
// What the interaction game tests share: the messages the client sent from a mark on, a button
// pressed as its click does, and whether the console shows a line.

#include "Client/Console/Console.h"
#include "Client/Gui/Button.h"
#include "Support/SinglePlayerHarness.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace InteractGame
{
// The messages the client sent from the mark on that start with the bytes.
inline std::vector<std::vector<uint8_t>> SentSince(const SinglePlayerHarness& game, size_t mark,
                                                   const std::vector<uint8_t>& start)
{
  std::vector<std::vector<uint8_t>> found;
  const auto& sent = game.SentMessages();
  for (size_t i = mark; i < sent.size(); ++i)
    if (sent[i].size() >= start.size() && std::equal(start.begin(), start.end(), sent[i].begin()))
      found.push_back(sent[i]);
  return found;
}

inline void Press(Button& button) { button.mCallback(button); }

inline bool ConsoleShows(const std::string& text)
{
  for (const ConsoleLine& line : gConsole->DisplayList())
    if (line.mText == text)
      return true;
  return false;
}
} // namespace InteractGame
