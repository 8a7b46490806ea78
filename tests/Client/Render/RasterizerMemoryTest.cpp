#include "Client/Render/RasterizerMemory.h"

#include "Support/LogCapture.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace
{
// Bytes the heap holds free after a block of `bytes`, written, was freed.
void* volatile sBlock = nullptr; // so that the compiler keeps the block

size_t FreeHeldAfterABlockOf(size_t bytes)
{
  sBlock = std::malloc(bytes);
  std::memset(sBlock, 1, bytes);
  std::free(sBlock);
  return mallinfo2().fordblks;
}
} // namespace

// A graphics card leaves the heap as it is; on a software renderer a draw's megabytes of vertices,
// freed, stay with the heap for the next draw instead of going back to the system.
TEST(RasterizerMemoryTest, OnASoftwareRendererFreedDrawBuffersStayForTheNextDraw)
{
  constexpr size_t kDrawBuffer = 24 << 20;
  LogCapture log;
  EXPECT_FALSE(RasterizerMemory::KeepForSoftwareRenderer("AMD Radeon RX 6600 (radeonsi, navi23)"));
  EXPECT_FALSE(log.Contains("freed heap memory is kept"));
  ASSERT_TRUE(RasterizerMemory::KeepForSoftwareRenderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_GE(FreeHeldAfterABlockOf(kDrawBuffer), kDrawBuffer);
  EXPECT_TRUE(log.Contains("Software renderer llvmpipe (LLVM 15.0.6, 256 bits): freed heap memory is kept"));
}
