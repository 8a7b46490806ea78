#pragma once
// Random 32-bit identifiers that are unique within one generator: file transfers, objects, wires,
// parties, inventories and quests each keep their own. 0 and -1 are never handed out, so they can
// mean "none". Draws from the game's 15-bit generator (Shared/Foundation/Random.h).
// No lock: each generator is used by one thread, the one that owns the game's random generator.

#include <cstdint>
#include <set>

class IDGenerator
{
public:
  IDGenerator();
  ~IDGenerator();

  // A fresh identifier between 1 and 0x7FFF7FFF (bits 15 and 31 always clear), in use until released.
  int32_t NewID();
  // Records an identifier read back from a save as in use. False when it already was.
  bool AddID(int32_t id);
  // Frees an identifier for reuse; the number of identifiers removed (0 or 1).
  // 0 and -1 stay reserved and are never removed.
  int ReleaseID(int32_t id);

private:
  std::set<int32_t> mUsed;
};
