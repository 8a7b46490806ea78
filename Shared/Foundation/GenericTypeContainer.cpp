/*
 * Reads, writes, searches and extends a list of named values of mixed type. An entry's type code
 * decides which of its slots counts; ReadValue and WriteValue switch on it in parallel, so a new
 * type needs a case in both. Reading appends to the entries already present and cuts back to the
 * old size on failure. The typed add methods share one private Add that sets name and type, then
 * fill the matching slot.
 */
#include "Shared/Foundation/GenericTypeContainer.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/TextHelpers.h"

namespace
{
constexpr uint32_t kSmallestEntry = 2; // an empty name's NUL and the type byte

// The order of the sixteen floats is the one FromFloats takes, and WriteMatrix gets its order from
// ToFloats. The two must mirror each other for a matrix to survive a round trip.
Matrix ReadMatrix(PacketData& reader)
{
  float values[16];
  for (float& value : values)
    value = reader.GetFloat();
  return Matrix::FromFloats(values);
}

void WriteMatrix(PacketData& writer, const Matrix& matrix)
{
  float values[16];
  matrix.ToFloats(values);
  for (float value : values)
    writer.AddFloat(value);
}

// Reads the value of the entry's type into its slot; an unset or unknown type has none.
void ReadValue(PacketData& reader, GenericTypeEntry& entry)
{
  switch (entry.mType)
  {
  case eGenericFloat:
    entry.mFloatValue = reader.GetFloat();
    break;
  case eGenericFpt3:
    entry.mFpt3Value = reader.GetFpt3();
    break;
  case eGenericMatrix:
    entry.mMatrixValue = ReadMatrix(reader);
    break;
  case eGenericString:
    entry.mStringValue = reader.GetString();
    break;
  case eGenericBool:
    entry.mBoolValue = reader.GetBool();
    break;
  case eGenericInt:
    entry.mIntValue = reader.GetInt();
    break;
  // Consumes nothing, so the next entry's name is expected directly after this type byte.
  default:
    break;
  }
}

void WriteValue(PacketData& writer, const GenericTypeEntry& entry)
{
  switch (entry.mType)
  {
  case eGenericFloat:
    writer.AddFloat(entry.mFloatValue);
    break;
  case eGenericFpt3:
    writer.AddFpt3(entry.mFpt3Value);
    break;
  case eGenericMatrix:
    WriteMatrix(writer, entry.mMatrixValue);
    break;
  case eGenericString:
    writer.AddString(entry.mStringValue);
    break;
  case eGenericBool:
    writer.AddBool(entry.mBoolValue);
    break;
  case eGenericInt:
    writer.AddInt(entry.mIntValue);
    break;
  default:
    break;
  }
}
} // namespace

int GenericTypeContainer::Read(PacketData& reader)
{
  size_t before = mEntries.size();
  uint32_t count = reader.GetCount(kSmallestEntry);
  // A count from a reader that has gone bad must not size an allocation.
  if (!reader.IsBad())
    mEntries.reserve(before + count);
  for (uint32_t i = 0; i < count && !reader.IsBad(); ++i)
  {
    GenericTypeEntry entry;
    entry.mName = reader.GetString();
    entry.mType = reader.GetByte();
    ReadValue(reader, entry);
    mEntries.push_back(std::move(entry));
  }
  // The entry being read when the buffer ran out was pushed too, and the resize drops it with the
  // rest of this stream. With 3 entries before and a failure in the second new one, the size goes
  // from 5 back to 3.
  if (reader.IsBad())
  {
    mEntries.resize(before);
    LOG_ERROR("Could not read a typed value list");
    return -1;
  }
  return 0;
}

void GenericTypeContainer::Write(PacketData& writer) const
{
  writer.AddUInt(uint32_t(mEntries.size()));
  for (const GenericTypeEntry& entry : mEntries)
  {
    writer.AddString(entry.mName);
    // A code that Read took from one byte fits the cast, so unknown codes come out unchanged.
    writer.AddByte(uint8_t(entry.mType));
    WriteValue(writer, entry);
  }
}

// The result points into mEntries, so a later append or Read may leave it dangling.
GenericTypeEntry* GenericTypeContainer::Find(std::string_view name)
{
  std::string key = ToLower(name);
  for (GenericTypeEntry& entry : mEntries)
    if (ToLower(entry.mName) == key)
      return &entry;
  return nullptr;
}

const GenericTypeEntry* GenericTypeContainer::Find(std::string_view name) const
{
  // The cast is sound only as long as the other overload does not modify the container.
  return const_cast<GenericTypeContainer*>(this)->Find(name);
}

// Existing names are not checked: a second entry of the same name stays hidden from Find behind
// the first. The reference holds only until the list grows again, so callers fill the slot at
// once.
GenericTypeEntry& GenericTypeContainer::Add(const std::string& name, GenericType type)
{
  GenericTypeEntry& entry = mEntries.emplace_back();
  entry.mName = name;
  entry.mType = type;
  return entry;
}

// As in the other typed methods, the code and the slot must match, because WriteValue writes only
// the slot the code selects.
void GenericTypeContainer::AddFloat(const std::string& name, float value)
{
  Add(name, eGenericFloat).mFloatValue = value;
}

void GenericTypeContainer::AddFloat3(const std::string& name, Fpt3 value)
{
  Add(name, eGenericFpt3).mFpt3Value = value;
}

void GenericTypeContainer::AddMatrix(const std::string& name, const Matrix& value)
{
  Add(name, eGenericMatrix).mMatrixValue = value;
}

void GenericTypeContainer::AddInt(const std::string& name, int32_t value)
{
  Add(name, eGenericInt).mIntValue = value;
}

void GenericTypeContainer::AddString(const std::string& name, const std::string& value)
{
  Add(name, eGenericString).mStringValue = value;
}

void GenericTypeContainer::AddBool(const std::string& name, bool value)
{
  Add(name, eGenericBool).mBoolValue = value;
}
