/*
 * Converts between a list of compiled shaders and the bytes of the cache file. Write puts the
 * fields into a PacketData and Read takes them out in the same order; no tag or version marks a
 * field, so a change to one needs the same change in the other. Read accepts the bytes as a whole
 * or not at all, while Write leaves out shaders without a binary.
 */
#include "Client/Render/ShaderCacheFile.h"

#include "Shared/Foundation/PacketData.h"

namespace
{
// The fewest bytes a record takes: four empty strings, the define count, the flag and the size.
constexpr uint32_t kSmallestRecord = 4 + 4 + 1 + 4;
// A define is at least its two NULs.
constexpr uint32_t kSmallestDefine = 2;
} // namespace

bool ShaderCacheFile::Read(std::span<const uint8_t> bytes, std::vector<std::unique_ptr<CompiledShader>>& shaders,
                           std::string& reason)
{
  shaders.clear();
  PacketData file(bytes.data(), uint32_t(bytes.size()));
  uint32_t count = file.GetCount(kSmallestRecord);
  // The count comes from the file, so the loop also stops at the first record that fails to read.
  for (uint32_t i = 0; i < count && !file.IsBad(); ++i)
  {
    auto shader = std::make_unique<CompiledShader>();
    shader->mFile = file.GetString();
    shader->mHash = file.GetString();
    shader->mEntry = file.GetString();
    shader->mProfile = file.GetString();
    // The file holds no pixel flag; it follows from the profile's first letter as in
    // ShaderManager::AddShader, so "ps_5_0" gives true.
    shader->mPixel = !shader->mProfile.empty() && shader->mProfile[0] == 'p';
    uint32_t defines = file.GetCount(kSmallestDefine);
    for (uint32_t d = 0; d < defines && !file.IsBad(); ++d)
    {
      std::string name = file.GetString();
      shader->mDefines.push_back({name, file.GetString()});
    }
    shader->mCompiled = file.GetByte() != 0;
    file.GetBlob(shader->mBytecode);
    shaders.push_back(std::move(shader));
  }
  // Leftover bytes count as damage too, since they show that the count and the records disagree.
  // The clear also drops the records that were read before the fault.
  if (file.IsBad() || file.Remaining() != 0)
  {
    reason = file.IsBad() ? "a record runs past the end of the file" : "bytes follow the last record";
    shaders.clear();
    return false;
  }
  return true;
}

std::vector<uint8_t> ShaderCacheFile::Write(const std::vector<std::unique_ptr<CompiledShader>>& shaders)
{
  PacketData out;
  uint32_t count = 0;
  // The count comes first in the file, so it is taken in a pass of its own. Its test must match
  // the skip below: three shaders with one lacking a binary give a count of 2 and two records.
  for (const auto& shader : shaders)
    count += shader->mBytecode.empty() ? 0 : 1;
  out.AddUInt(count);
  for (const auto& shader : shaders)
  {
    if (shader->mBytecode.empty())
      continue;
    out.AddString(shader->mFile);
    out.AddString(shader->mHash);
    out.AddString(shader->mEntry);
    out.AddString(shader->mProfile);
    out.AddUInt(uint32_t(shader->mDefines.size()));
    for (const ShaderDefine& define : shader->mDefines)
    {
      out.AddString(define.mName);
      out.AddString(define.mValue);
    }
    out.AddByte(shader->mCompiled ? 1 : 0);
    out.AddBlob(shader->mBytecode.data(), uint32_t(shader->mBytecode.size()));
  }
  return std::vector<uint8_t>(out.mData.begin(), out.mData.end());
}
