#pragma once
// A small list of named values of a few fixed types with which artists and scripts attach
// free-form data to content: the model tool stores one with every model and model part, the
// model reader restores it, and game code asks it for named values (a weapon model's muzzle
// offset, whether a mesh collides with the player). Names need not be unique; lookups take the
// first match without regard to case. The owner's thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"

class PacketData;

// Type codes, as stored in the stream. A code this program does not know (above 6, written by a
// newer tool) is kept with its entry and written back the same way; such an entry has no value.
enum GenericType : int32_t
{
  eGenericFloat = 0,
  eGenericFpt3 = 1,
  eGenericMatrix = 2,
  eGenericString = 3,
  eGenericBool = 4,
  eGenericInt = 5,
  eGenericUnset = 6, // created but never given a value
};

// One named value: a slot for each type and the code of the slot that holds it.
struct GenericTypeEntry
{
  std::string mName;
  float mFloatValue = 0.0f;
  Fpt3 mFpt3Value;
  Matrix mMatrixValue;
  bool mBoolValue = false;
  int32_t mIntValue = 0;
  std::string mStringValue;
  int32_t mType = eGenericUnset;
};

class GenericTypeContainer
{
public:
  // Appends the entries of one stream (uint32 count; per entry NUL-terminated name, uint8 type,
  // the value of that type; nothing after the type byte of an unset or unknown type) to the
  // container. 0, or -1 with a log line and the buffer marked bad when the stream is short; the
  // container is then as it was.
  int Read(PacketData& reader);
  // Appends the stream of all entries.
  void Write(PacketData& writer) const;
  // The first entry whose name equals the key without regard to case, or null.
  GenericTypeEntry* Find(std::string_view name);
  const GenericTypeEntry* Find(std::string_view name) const;

  // One new entry of the matching type at the end (the model tool's import scripts).
  void AddFloat(const std::string& name, float value);
  void AddFloat3(const std::string& name, Fpt3 value);
  void AddMatrix(const std::string& name, const Matrix& value);
  void AddInt(const std::string& name, int32_t value);
  void AddString(const std::string& name, const std::string& value);
  void AddBool(const std::string& name, bool value);

  std::vector<GenericTypeEntry> mEntries;

private:
  GenericTypeEntry& Add(const std::string& name, GenericType type);
};
