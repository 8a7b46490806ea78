#include "Client/Console/Console.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"

#include <algorithm>

Console* gConsole = nullptr;

void Console::LoadSettings(const SettingsFile& settings)
{
  mDefaultDisplayTime = settings.GetFloat("Default Console Display Time");
}

void Console::AddLongItem(const std::string& text, float displayTime, bool chat)
{
  LOG_DETAIL("Console: " + text);
  mHistory.push_back(text);
  mDisplayList.push_back(ConsoleLine{text, displayTime, 0.0f, chat});
}

void Console::AddItem(const std::string& text)
{
  AddLongItem(text, mDefaultDisplayTime, false);
}

void Console::Update(float dt)
{
  for (ConsoleLine& line : mDisplayList)
    line.mAge += dt;
  auto expired = [](const ConsoleLine& line) { return line.mAge >= line.mDisplayTime; };
  mDisplayList.erase(std::remove_if(mDisplayList.begin(), mDisplayList.end(), expired), mDisplayList.end());
}
