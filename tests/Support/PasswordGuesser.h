#pragma once
// One address guessing an account's password at the announce service as fast as the service
// lets it, for tests and benchmarks: a number of logins at once, each on a connection of its own
// with a wrong password, a new one as soon as one is answered (one connection each 150 ms: the
// service admits one an address each 100 ms). Calc drives it; the service's log says how long it
// made each login of the address wait (LoggedWaits).

#include "HeadlessClient.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <vector>

class PasswordGuesser
{
public:
  PasswordGuesser(std::string address, uint16_t port, const PeerPublicKey& key, std::string account, size_t inFlight)
      : mAddress(std::move(address))
      , mPort(port)
      , mKey(key)
      , mAccount(std::move(account))
      , mInFlight(inFlight)
  {
  }

  void Calc()
  {
    for (std::unique_ptr<HeadlessClient>& login : mLogins)
    {
      if (login == nullptr)
        continue;
      login->Calc();
      if (login->Service().IsDone())
      {
        mAnswered += login->Service().GetAnswer().has_value() ? 1 : 0;
        login.reset();
      }
    }
    auto now = std::chrono::steady_clock::now();
    if (now - mLastStart < std::chrono::milliseconds(150))
      return;
    auto free = std::find(mLogins.begin(), mLogins.end(), nullptr);
    if (free != mLogins.end())
      Start(*free, now);
    else if (mLogins.size() < mInFlight)
      Start(mLogins.emplace_back(), now);
  }

  // Logins started and not answered yet.
  size_t Waiting() const
  {
    return size_t(std::count_if(mLogins.begin(), mLogins.end(), [](const auto& login) { return login != nullptr; }));
  }
  // Logins the service answered.
  int Answered() const { return mAnswered; }
  const std::string& Address() const { return mAddress; }

  // The waits the service logged for logins from an address, in seconds, in order ("Delaying
  // the login of <name> from <address> by <seconds> s after ...").
  static std::vector<float> LoggedWaits(const std::string& log, const std::string& address)
  {
    std::vector<float> waits;
    const std::regex line("Delaying the login of [^\\n]* from " + std::regex_replace(address, std::regex("\\."), "\\.") +
                          " by ([0-9.]+) s after");
    for (auto match = std::sregex_iterator(log.begin(), log.end(), line); match != std::sregex_iterator(); ++match)
      waits.push_back(std::stof((*match)[1]));
    return waits;
  }

private:
  void Start(std::unique_ptr<HeadlessClient>& login, std::chrono::steady_clock::time_point now)
  {
    login = std::make_unique<HeadlessClient>(mAddress);
    login->Service().Start("127.0.0.1", mPort, mKey, mAccount, "guess " + std::to_string(mGuesses++), false);
    mLastStart = now;
  }

  std::string mAddress;
  uint16_t mPort;
  PeerPublicKey mKey;
  std::string mAccount;
  size_t mInFlight;
  std::vector<std::unique_ptr<HeadlessClient>> mLogins;
  std::chrono::steady_clock::time_point mLastStart{};
  int mGuesses = 0;
  int mAnswered = 0;
};
