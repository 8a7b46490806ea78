#pragma once
// Loopback helpers of network tests: a UDP relay that sits between a client and a server to
// watch, hold back or change datagrams, and raw sends; PumpUntil comes with them.

#include "Support/PumpUntil.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

// Forwards datagrams between one client and a server port. The filter may look at, change,
// hold (return false) or let pass (return true) each datagram.
class UdpRelay
{
public:
  using Filter = std::function<bool(bool toServer, std::vector<uint8_t>& datagram)>;

  explicit UdpRelay(uint16_t serverPort)
  {
    mSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in address = Loopback(0);
    EXPECT_EQ(::bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    ::getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
    mServer = Loopback(serverPort);
  }
  ~UdpRelay() { ::close(mSocket); }

  uint16_t Port() const { return mPort; }
  void SetFilter(Filter filter) { mFilter = std::move(filter); }
  // Every datagram seen, in both directions.
  const std::vector<std::vector<uint8_t>>& Seen() const { return mSeen; }

  void Pump()
  {
    uint8_t buffer[65536];
    for (;;)
    {
      sockaddr_in from{};
      socklen_t length = sizeof(from);
      ssize_t size = ::recvfrom(mSocket, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (size < 0)
        return;
      bool toServer = from.sin_port != mServer.sin_port;
      if (toServer)
        mClient = from;
      std::vector<uint8_t> datagram(buffer, buffer + size);
      mSeen.push_back(datagram);
      if (!mFilter || mFilter(toServer, datagram))
        Forward(toServer, datagram);
    }
  }
  void Forward(bool toServer, const std::vector<uint8_t>& datagram)
  {
    const sockaddr_in& to = toServer ? mServer : mClient;
    ::sendto(mSocket, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  }

private:
  static sockaddr_in Loopback(uint16_t port)
  {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
  }

  int mSocket = -1;
  uint16_t mPort = 0;
  sockaddr_in mServer{};
  sockaddr_in mClient{};
  Filter mFilter;
  std::vector<std::vector<uint8_t>> mSeen;
};

// Sends bytes from a throw-away socket to a loopback port.
inline void SendDatagram(uint16_t port, const std::vector<uint8_t>& bytes)
{
  int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  ::sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::close(sender);
}

inline bool Contains(const std::vector<uint8_t>& haystack, const std::string& needle)
{
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                     [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }) != haystack.end();
}

// A loopback port that was free a moment ago: nobody listens on it, and a program may take it.
inline uint16_t FreeUdpPort()
{
  int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(socket);
  return ntohs(address.sin_port);
}
