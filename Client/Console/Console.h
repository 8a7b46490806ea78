#pragma once
// The client's console of player-facing lines: connection results, server and chat text, script
// output. Every line is kept in the history, logged as "Console: " + text, and shown for its
// display time. Drawing it on screen, its input line and chat come with the game's interface.
// Main thread only.

#include <deque>
#include <string>

class SettingsFile;

struct ConsoleLine
{
  std::string mText;
  float mDisplayTime = 0.0f; // seconds
  float mAge = 0.0f;         // seconds since it was added
  bool mChat = false;
};

class Console
{
public:
  static constexpr float kInitialDisplayTime = 20.0f;

  // Reads "Default Console Display Time".
  void LoadSettings(const SettingsFile& settings);

  // Adds a line shown for displayTime seconds; chat lines come from other players.
  void AddLongItem(const std::string& text, float displayTime, bool chat);
  // A system line for the default display time.
  void AddItem(const std::string& text);

  // Ages the shown lines and drops those whose time is up.
  void Update(float dt);

  float DefaultDisplayTime() const { return mDefaultDisplayTime; }
  // Every line ever added, oldest first.
  const std::deque<std::string>& History() const { return mHistory; }
  // The lines shown now, oldest first.
  const std::deque<ConsoleLine>& DisplayList() const { return mDisplayList; }

private:
  float mDefaultDisplayTime = kInitialDisplayTime;
  std::deque<std::string> mHistory;
  std::deque<ConsoleLine> mDisplayList;
};

// The one console; null before start-up creates it and after shutdown.
extern Console* gConsole;
