/*
 * Draws random identifiers and keeps those in use in a set, whose insert result reveals repeats.
 */
#include "Shared/FileSystem/IDGenerator.h"

#include "Shared/Foundation/Random.h"

IDGenerator::IDGenerator() : mUsed{0, -1}
{
}

IDGenerator::~IDGenerator() = default;

int32_t IDGenerator::NewID()
{
  for (;;)
  {
    int32_t high = Random::Next();
    int32_t low = Random::Next();
    // A high of 2 and a low of 5 give 131077.
    int32_t id = high * 65536 + low;
    if (mUsed.insert(id).second)
      return id;
  }
}

bool IDGenerator::AddID(int32_t id)
{
  return mUsed.insert(id).second;
}

int IDGenerator::ReleaseID(int32_t id)
{
  if (id == 0 || id == -1)
    return 0;
  return static_cast<int>(mUsed.erase(id));
}
