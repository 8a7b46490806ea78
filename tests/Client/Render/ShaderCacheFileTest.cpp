/*
 * Writes small lists of compiled shaders to the cache format and reads them back, then feeds the
 * reader damaged data. The reader has to take a file whole or refuse it with a reason, since a
 * cache file on disk may be cut short or overwritten.
 */
#include "Client/Render/ShaderCacheFile.h"

#include "Support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// Fills in what the tests compare after reading. mPixel is not set here, so the flag seen after a
// read has to be worked out by the cache code.
std::unique_ptr<CompiledShader> Shader(const char* file, const char* profile, std::vector<uint8_t> bytecode)
{
  auto shader = std::make_unique<CompiledShader>();
  shader->mFile = file;
  shader->mHash = "0123456789ABCDEF0123456789ABCDEF01234567";
  shader->mEntry = "Entry";
  shader->mProfile = profile;
  shader->mDefines = {{"FEATURELEVEL", "110"}, {"SHADOWS", "0"}};
  shader->mCompiled = true;
  shader->mBytecode = std::move(bytecode);
  return shader;
}

std::vector<uint8_t> TwoShaders()
{
  std::vector<std::unique_ptr<CompiledShader>> shaders;
  shaders.push_back(Shader("Shaders\\Main.vs", "vs_5_0", {1, 2, 3}));
  // Has no bytecode, so the writer leaves it out: three shaders go in and two come back.
  shaders.push_back(Shader("Shaders\\Unused.ps", "ps_5_0", {}));
  shaders.push_back(Shader("Shaders\\Main.ps", "ps_5_0", {9, 8}));
  return ShaderCacheFile::Write(shaders);
}
} // namespace

TEST(ShaderCacheFileTest, AnEmptyListIsFourZeroBytes)
{
  EXPECT_EQ(ShaderCacheFile::Write({}), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(ShaderCacheFileTest, ShadersWithCodeReadBackAsWritten)
{
  LogCapture log;
  std::vector<uint8_t> bytes = TwoShaders();
  std::vector<std::unique_ptr<CompiledShader>> shaders;
  std::string reason;
  ASSERT_TRUE(ShaderCacheFile::Read(bytes, shaders, reason)) << reason;
  ASSERT_EQ(shaders.size(), 2u) << "the shader without code is not written";
  EXPECT_EQ(shaders[0]->mFile, "Shaders\\Main.vs");
  EXPECT_FALSE(shaders[0]->mPixel);
  EXPECT_EQ(shaders[0]->mBytecode, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(shaders[0]->mDefines, (std::vector<ShaderDefine>{{"FEATURELEVEL", "110"}, {"SHADOWS", "0"}}));
  EXPECT_TRUE(shaders[1]->mPixel);
  EXPECT_TRUE(shaders[1]->mCompiled);
  EXPECT_EQ(shaders[1]->mHash, "0123456789ABCDEF0123456789ABCDEF01234567");
  // Writing the shaders that were read gives the same bytes again, so nothing the format stores is
  // lost on the way.
  EXPECT_EQ(ShaderCacheFile::Write(shaders), bytes);
}

TEST(ShaderCacheFileTest, EveryTruncationIsRefusedWhole)
{
  LogCapture log;
  std::vector<uint8_t> bytes = TwoShaders();
  // Length 0 is among them: an empty file is refused, while a list of no shaders is four bytes
  // long. Cuts within the second record must not leave the first one in the list.
  for (size_t length = 0; length < bytes.size(); ++length)
  {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(length));
    std::vector<std::unique_ptr<CompiledShader>> shaders;
    std::string reason;
    EXPECT_FALSE(ShaderCacheFile::Read(cut, shaders, reason)) << length;
    EXPECT_TRUE(shaders.empty());
  }
}

TEST(ShaderCacheFileTest, AbsurdCountsAndTrailingBytesAreRefused)
{
  LogCapture log;
  struct Case
  {
    const char* mName;
    std::vector<uint8_t> mBytes;
  };
  std::vector<uint8_t> trailing = TwoShaders();
  trailing.push_back(0);
  std::vector<uint8_t> hugeCount = TwoShaders();
  // The file begins with its four-byte count, now 4294967295 with only two records behind it.
  hugeCount[0] = hugeCount[1] = hugeCount[2] = hugeCount[3] = 0xFF;
  // The two hand-made files claim far more data than they hold. The reader must check such a
  // number against the bytes that are left before it allocates or loops by it.
  std::vector<uint8_t> hugeCode = {1, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 'p', 0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0x7F};
  std::vector<uint8_t> hugeDefines = {1, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 'p', 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0};
  for (const Case& c : {Case{"trailing", trailing}, Case{"count", hugeCount}, Case{"code size", hugeCode},
                        Case{"defines", hugeDefines}})
  {
    std::vector<std::unique_ptr<CompiledShader>> shaders;
    std::string reason;
    EXPECT_FALSE(ShaderCacheFile::Read(c.mBytes, shaders, reason)) << c.mName;
    EXPECT_FALSE(reason.empty()) << c.mName;
  }
}
