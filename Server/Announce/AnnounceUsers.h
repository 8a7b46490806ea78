#pragma once
// What the announce client needs of the user manager: the names of the users in the game, in
// the order they entered it, where a login verdict goes, and who still waits for one. Engine
// thread only.

#include <cstdint>
#include <string>
#include <vector>

class AnnounceUsers
{
public:
  virtual ~AnnounceUsers() = default;
  virtual std::vector<std::string> InGameUserNames() const = 0;
  // Hands the verdict, with the account's name as the service registered it (empty when it
  // sent none), to the connection that waits for it (same account id and request serial);
  // false when none does.
  virtual bool LoginVerdict(int32_t accountId, int32_t serial, bool valid, const std::string& accountName) = 0;
  // True while a connection with this account id and request serial waits for its verdict.
  virtual bool AwaitsVerdict(int32_t accountId, int32_t serial) const = 0;
  // The connection to the service ended: no verdict will come for the logins that wait.
  virtual void VerdictsLost() = 0;
};
