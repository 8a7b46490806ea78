/*
 * Converts the host of an address between its network-order number and dotted IPv4 text; the port
 * takes no part in either direction.
 */
#include "Platform/Peer/PeerTypes.h"

#include <arpa/inet.h>

std::string SystemAddress::ToString() const
{
  char text[INET_ADDRSTRLEN] = {};
  in_addr address{};
  address.s_addr = mHost;
  return ::inet_ntop(AF_INET, &address, text, sizeof(text)) != nullptr ? std::string(text) : std::string();
}

bool SystemAddress::SetHost(const std::string& text)
{
  in_addr address{};
  if (::inet_pton(AF_INET, text.c_str(), &address) != 1)
    return false;
  mHost = address.s_addr;
  return true;
}
