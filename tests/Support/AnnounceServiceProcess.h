#pragma once
// The real AnnounceService program in a test's own program folder: started with the settings the
// test wrote there, it prints the port it listens on and its public key, which servers and
// clients need; Stop ends it as a host does, with SIGTERM.

#include "ProgramProcess.h"

#include "Platform/Peer/PeerKeys.h"
#include "StateWait.h"

#include <regex>
#include <string>

class AnnounceServiceProcess : public ProgramProcess
{
public:
  explicit AnnounceServiceProcess(const std::filesystem::path& home)
      : ProgramProcess("AnnounceService", home)
  {
  }

  // Waits (10 s at most) until the program has printed its port and key; false when it did not.
  bool WaitForListening()
  {
    static const std::regex kPrinted("on port ([0-9]+), public key \\(Announce Server Key\\):\n([0-9A-F]{128})\n");
    std::smatch match;
    if (!WaitFor([&] { return std::regex_search(Output(), match, kPrinted); }, kStateWait))
      return false;
    mPort = uint16_t(std::stoi(match[1]));
    mKeyText = match[2];
    for (size_t i = 0; i < mKey.size(); ++i)
      mKey[i] = uint8_t(std::stoi(mKeyText.substr(2 * i, 2), nullptr, 16));
    return true;
  }
  uint16_t Port() const { return mPort; }
  const PeerPublicKey& Key() const { return mKey; }
  // The key as the program printed it, for "Announce Server Key" in a server's settings.
  const std::string& KeyText() const { return mKeyText; }

  // SIGTERM; the exit code, or -1 when the program did not end within 10 s.
  int Stop()
  {
    Signal(SIGTERM);
    return WaitForExit(kStateWait).value_or(-1);
  }

private:
  uint16_t mPort = 0;
  PeerPublicKey mKey{};
  std::string mKeyText;
};
