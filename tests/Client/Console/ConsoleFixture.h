#pragma once
// The console on the interface toolkit without a window: the fixture font (glyphs advance 10
// units, the blank 5, lines are 20) as the console and large HUD font, so the console shows
// (160 - 40) / 20 - 1 = 5 history lines, and every message or command it sends is kept.

#include "Client/Console/Console.h"
#include "Client/Gui/GuiFixture.h"
#include "Client/State/ClientState.h"

#include <vector>

class ConsoleFixture : public GuiFixture
{
protected:
  static constexpr int kVisibleLines = 5;

  ConsoleFixture()
  {
    mSettings.SetFloat("Default Console Display Time", 20.0f);
    mConsole.BindInput(mInput);
    mConsole.LoadSettings(mSettings, mFont.get(), mFont.get());
    mConsole.mSend = Callback<void(PacketData)>(&mSent, [](void* sent, PacketData message) {
      static_cast<std::vector<std::vector<uint8_t>>*>(sent)->emplace_back(message.mData.begin(), message.mData.end());
    });
    gConsole = &mConsole;
    gGameState = eNotInGame;
  }
  ~ConsoleFixture() override
  {
    gConsole = nullptr;
    gGameState = eNotInGame;
  }

  void Type(const std::string& text)
  {
    for (char c : text)
      mInput.OnChar(static_cast<unsigned char>(c));
  }
  void OpenConsole()
  {
    Fire("Console", eInputPress);
    Fire("Console", eInputRelease);
  }

  Console mConsole;
  std::vector<std::vector<uint8_t>> mSent;
};
