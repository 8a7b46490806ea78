/*
 * Reads each input as a typed value list behind a known entry, then checks either that a refusal
 * left that entry alone or that write, read and write again give identical bytes.
 */
#include "fuzz/TypedValueListHarness.h"

#include "Shared/Foundation/GenericTypeContainer.h"
#include "Shared/Foundation/PacketData.h"

#include <algorithm>

std::vector<FuzzInput> TypedValueListHarness::Samples()
{
  GenericTypeContainer list;
  list.AddFloat("Scale", 1.5f);
  list.AddFloat3("Muzzle", Fpt3(0.1f, 0.2f, 1.0f));
  list.AddMatrix("Hold", Matrix());
  list.AddString("Sound", "shot.wav");
  list.AddBool("NoCollide", true);
  list.AddInt("Ammo", 30);
  PacketData bytes;
  list.Write(bytes);
  PacketData empty;
  GenericTypeContainer().Write(empty);
  return {FuzzInput(bytes.mData.begin(), bytes.mData.end()), FuzzInput(empty.mData.begin(), empty.mData.end())};
}

FuzzResult TypedValueListHarness::Feed(const uint8_t* data, size_t size)
{
  GenericTypeContainer list;
  list.AddInt("Kept", 7);
  PacketData reader(data, uint32_t(size));
  if (list.Read(reader) < 0)
  {
    if (list.mEntries.size() != 1 || list.mEntries[0].mIntValue != 7)
      return {false, "a refused list changed the container"};
    return {};
  }
  // Removes the seeded entry so that the written list holds only what the input brought.
  list.mEntries.erase(list.mEntries.begin());
  PacketData written;
  list.Write(written);
  GenericTypeContainer again;
  PacketData rereader(written.mData.data(), written.Size());
  PacketData rewritten;
  // A failed second read leaves rewritten empty, so the comparison below covers that case too.
  // Comparing bytes instead of values also keeps a NaN, which is unequal to itself, from looking
  // like a difference.
  if (again.Read(rereader) == 0)
    again.Write(rewritten);
  if (rewritten.mData != written.mData)
    return {true, "an accepted list does not read back as it was written"};
  return {true, {}};
}
