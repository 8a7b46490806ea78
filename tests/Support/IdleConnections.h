#pragma once
// Connections that never say a word, as an attacker holds them open: all from one loopback
// address, one every 120 ms (a program admits one connection an address each 100 ms), each a
// headless client that connects and sends nothing. Calc starts the next one when it is due and
// drives them all; the counts say how many stand and how the others ended.

#include "HeadlessClient.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class IdleConnections
{
public:
  IdleConnections(std::string address, uint16_t port, int count)
      : mAddress(std::move(address))
      , mPort(port)
      , mCount(count)
  {
  }

  void Calc()
  {
    auto now = std::chrono::steady_clock::now();
    if (int(mClients.size()) < mCount && now - mLastStart >= std::chrono::milliseconds(120))
    {
      mClients.push_back(std::make_unique<HeadlessClient>(mAddress));
      mClients.back()->Connect(mPort);
      mLastStart = now;
    }
    for (const auto& client : mClients)
      client->Calc();
  }

  bool AllStarted() const { return int(mClients.size()) == mCount; }
  // Connections open now.
  int Standing() const { return Sum([](const HeadlessClient& client) { return client.IsConnected() ? 1 : 0; }); }
  // Connections the target closed after they stood.
  int Ended() const { return Sum([](const HeadlessClient& client) { return client.Disconnects(); }); }
  // Attempts the target refused before a connection stood.
  int Failed() const { return Sum([](const HeadlessClient& client) { return client.Failures(); }); }
  // Every connection was started and none stands or waits any longer.
  bool AllOver() const { return AllStarted() && Ended() + Failed() == mCount; }

private:
  template <class Count>
  int Sum(Count count) const
  {
    int sum = 0;
    for (const auto& client : mClients)
      sum += count(*client);
    return sum;
  }

  std::string mAddress;
  uint16_t mPort;
  int mCount;
  std::vector<std::unique_ptr<HeadlessClient>> mClients;
  std::chrono::steady_clock::time_point mLastStart{};
};
