/*
 * Follows shaders through the manager: GetShader finds or makes a record, a vertex shader is
 * compiled at once, and a pixel shader waits for its first bind. With a thread pool running, the
 * bind queues the compile and the pool's Update on the main thread hands the result over; once no
 * compile is queued the cache file is written, and the next start loads it. The tests drive Update
 * themselves, so they decide when a hand-over can happen. The renderer is stopped before the pool
 * is shut down.
 */
#include "Client/Render/CompiledShader.h"
#include "Client/Render/InputLayoutCache.h"
#include "Client/Render/ShaderCacheFile.h"
#include "Client/Render/ShaderManager.h"
#include "Client/Threads/ThreadPool.h"
#include "Platform/Gfx/GfxDevice.h"
#include "RenderEnvironment.h"
#include "Support/StateWait.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace
{
const char* kRed = "#version 450 core\nlayout(location = 0) out vec4 Target;\nvoid Red() { Target = vec4(1, 0, 0, 1); }\n";
const char* kBlue = "#version 450 core\nlayout(location = 0) out vec4 Target;\nvoid Blue() { Target = vec4(0, 0, 1, 1); }\n";

// A long job that holds its worker until released.
struct HeldLongJob : ThreadJob
{
  // Marked long so that it takes up the pool's place for long jobs, the same one the shader
  // compiles need.
  HeldLongJob() { mLongJob = true; }
  void Execute(WorkerThread&) override
  {
    while (!mRelease)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Finish() override {}

  // Atomic because the test sets it on the main thread while the worker polls it. Until it is set,
  // Execute does not return.
  std::atomic<bool> mRelease{false};
};

class ShaderManagerTest : public testing::Test
{
protected:
  void SetUp() override
  {
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "needs a display";
    mEnvironment.PrepareFolder();
    // The folder has to exist first; PrepareFolder makes it.
    WriteShader("Red.ps", kRed);
    WriteShader("Blue.ps", kBlue);
    ASSERT_EQ(mEnvironment.Start(), 0) << mEnvironment.Log().Text();
  }
  void TearDown() override
  {
    // The renderer goes first, while the pool its shaders may have queued compiles on is still
    // there.
    mEnvironment.Stop();
    if (mPool)
      mPool->Shutdown();
    // The pool is reached through a global, which would otherwise point to a destroyed pool in the
    // next test.
    gThreadPool = nullptr;
  }

  void WriteShader(const std::string& name, const std::string& text)
  {
    std::ofstream(mEnvironment.Home() / "data" / "startup" / "Shaders" / name, std::ios::binary) << text;
  }
  ShaderManager& Shaders() { return *mEnvironment.Renderer().GetShaderManager(); }
  CompiledShader* Pixel(const char* file, const char* entry) { return Shaders().GetShader(file, entry, "ps", {}, nullptr, false); }
  std::filesystem::path CacheFile() const { return mEnvironment.Home() / "data" / "cache" / "CompiledShaders.dat"; }

  // A missing file reads as no bytes, which the cache reader refuses, so this also fails when no
  // cache was written.
  std::vector<std::unique_ptr<CompiledShader>> ReadCache()
  {
    std::ifstream in(CacheFile(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::unique_ptr<CompiledShader>> shaders;
    std::string reason;
    EXPECT_TRUE(ShaderCacheFile::Read(bytes, shaders, reason)) << reason;
    return shaders;
  }

  // The entry points of the cached or listed shaders, without the interface's shaders that every
  // renderer start makes.
  template <class Shaders>
  static std::vector<std::string> Entries(const Shaders& shaders)
  {
    std::vector<std::string> entries;
    for (const auto& shader : shaders)
      if (shader->mFile.find("GUI") == std::string::npos)
        entries.push_back(shader->mEntry);
    return entries;
  }

  void StartPool()
  {
    mPool = std::make_unique<ThreadPool>();
    // With two workers the pool runs one long job at a time; the tests on queued compiles depend
    // on that number.
    ASSERT_EQ(mPool->Start(2), 2);
    gThreadPool = mPool.get();
  }
  // Runs frames (the pool's hand-over) until the shader is compiled.
  void FinishCompile(const CompiledShader& shader)
  {
    auto until = std::chrono::steady_clock::now() + kStateWait;
    while (!shader.mCompiled && std::chrono::steady_clock::now() < until)
    {
      // The worker's result reaches the shader through this call, so merely sleeping would wait in
      // vain until the deadline.
      mPool->Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // An ASSERT in a helper leaves only the helper: the test is marked as failed but goes on after
    // the call.
    ASSERT_TRUE(shader.mCompiled);
  }

  RenderEnvironment mEnvironment;
  std::unique_ptr<ThreadPool> mPool;
};
} // namespace

TEST_F(ShaderManagerTest, EqualRequestsShareOneShaderWhateverTheFilesLetterCase)
{
  std::vector<ShaderDefine> ab = {{"A", "0"}, {"B", "0"}};
  std::vector<ShaderDefine> ba = {{"B", "0"}, {"A", "0"}};
  CompiledShader* first = Shaders().GetShader("Shaders\\Red.ps", "Red", "ps", ab, nullptr, false);
  EXPECT_EQ(Shaders().GetShader("Shaders\\Red.ps", "Red", "ps", ab, nullptr, false), first);
  EXPECT_EQ(Shaders().GetShader("SHADERS\\RED.PS", "Red", "ps", ab, nullptr, false), first);
  // The same defines in another order count as a different request and get their own record.
  EXPECT_NE(Shaders().GetShader("Shaders\\Red.ps", "Red", "ps", ba, nullptr, false), first);
  EXPECT_NE(Shaders().GetShader("Shaders\\Red.ps", "Red", "vs", ab, nullptr, false), first);
  EXPECT_EQ(first->mProfile, "ps_5_0");
  EXPECT_FALSE(first->mCompiled) << "pixel shaders wait for their first bind";
}

TEST_F(ShaderManagerTest, APixelShaderBoundInThreeFramesCompilesOnceOnAWorker)
{
  StartPool();
  CompiledShader* red = Pixel("Shaders\\Red.ps", "Red");
  for (int frame = 0; frame < 3; ++frame)
    red->BindShader();
  // No Update has run yet, so the job is still waiting; the second and third bind saw mQueued and
  // added none.
  EXPECT_EQ(mPool->GetLongJobCount(), 1u);
  EXPECT_TRUE(red->mQueued);
  FinishCompile(*red);
  EXPECT_FALSE(red->mQueued);
  EXPECT_TRUE(red->mShader);
  // The bytecode is kept beside the shader because the cache file is written from it.
  EXPECT_FALSE(red->mBytecode.empty());
  EXPECT_EQ(mEnvironment.GfxErrors(), 0u);
}

TEST_F(ShaderManagerTest, TheCacheIsWrittenOnlyWhenNoCompileIsQueued)
{
  StartPool();
  CompiledShader* red = Pixel("Shaders\\Red.ps", "Red");
  CompiledShader* blue = Pixel("Shaders\\Blue.ps", "Blue");
  // Both compiles are queued before the first Update, so the end of the first one still finds the
  // other outstanding.
  red->BindShader();
  blue->BindShader();
  // Two workers allow one compile at a time.
  FinishCompile(*red);
  // FinishCompile returns as soon as red is done, and blue could not start before that.
  EXPECT_FALSE(blue->mCompiled);
  EXPECT_FALSE(std::filesystem::exists(CacheFile()));
  FinishCompile(*blue);
  // The cache keeps the order in which the shaders were requested.
  EXPECT_EQ(Entries(ReadCache()), (std::vector<std::string>{"Red", "Blue"}));
}

TEST_F(ShaderManagerTest, AChangedSourceGetsASecondRecordBesideTheStaleOne)
{
  // A vertex shader is compiled within GetShader, so its result can be checked without a bind or a
  // pool.
  CompiledShader* old = Shaders().GetShader("Shaders\\Boxel.vs", "BoxelVertexShader", "vs", {}, nullptr, false);
  ASSERT_TRUE(old->mShader);
  // A comment changes nothing in the compiled code, but the record goes by a hash of the source,
  // so even this makes a new one.
  std::ofstream(mEnvironment.Home() / "data" / "startup" / "Shaders" / "Boxel.vs", std::ios::app) << "// changed\n";
  CompiledShader* changed = Shaders().GetShader("Shaders\\Boxel.vs", "BoxelVertexShader", "vs", {}, nullptr, false);
  EXPECT_NE(changed, old);
  EXPECT_NE(changed->mHash, old->mHash);
  // A copy, because the records that old and changed point to go away with the renderer in Stop.
  const auto changedHash = changed->mHash;
  Shaders().SaveCache();
  EXPECT_EQ(Entries(ReadCache()), (std::vector<std::string>{"BoxelVertexShader", "BoxelVertexShader"}));

  // The next start loads both and uses the new one without compiling.
  mEnvironment.Stop();
  // Only Start, without PrepareFolder: that would copy the shaders again and overwrite the changed
  // Boxel.vs.
  ASSERT_EQ(mEnvironment.Start(), 0);
  EXPECT_EQ(Entries(Shaders().Shaders()), (std::vector<std::string>{"BoxelVertexShader", "BoxelVertexShader"}));
  // Counted after the start, so that shaders compiled by the start itself do not matter.
  uint32_t compiles = CompiledShader::sCompileCount;
  InputLayoutEntry* layout = nullptr;
  CompiledShader* loaded = Shaders().GetShader("Shaders\\Boxel.vs", "BoxelVertexShader", "vs", {}, &layout, false);
  // Both records have the same file, entry and profile; the hash of the source now on disk picks
  // the right one.
  EXPECT_EQ(loaded->mHash, changedHash) << "the new record";
  EXPECT_NE(layout, nullptr);
  EXPECT_EQ(CompiledShader::sCompileCount, compiles);
}

TEST_F(ShaderManagerTest, BrokenSourcesAreLoggedAndTheirFamilyGetsNoShader)
{
  struct Case
  {
    const char* mFile;
    // Empty means that no file is written, which makes the missing-file case.
    std::string mSource;
    const char* mLine;
  };
  const Case cases[] = {
    {"Shaders\\Missing.vs", "", "Failed to open shader: Shaders\\Missing.vs"},
    {"Shaders\\Bad.vs", "#version 450 core\nvoid Bad() { nonsense; }\n", "Error compiling shader: Shaders\\Bad.vs"},
    {"Shaders\\Huge.vs", "#version 450 core\nvoid Huge() {}\n" + std::string(1 << 20, ' '),
     "Failed to open shader: Shaders\\Huge.vs"},
  };
  for (const Case& c : cases)
  {
    if (!c.mSource.empty())
      WriteShader(std::string(c.mFile).substr(8), c.mSource);
    // "Shaders\" is 8 characters and ".vs" is 3, so 11 are taken off: "Shaders\Bad.vs" has 14 and
    // leaves the 3 of "Bad".
    std::string entry = std::string(c.mFile).substr(8, std::string(c.mFile).size() - 11);
    InputLayoutEntry* layout = nullptr;
    // The huge source is valid GLSL but longer than 1 MiB because of its padding, and is turned
    // away as a file that cannot be opened.
    EXPECT_EQ(Shaders().GetShader(c.mFile, entry, "vs", {}, &layout, false), nullptr) << c.mFile;
    EXPECT_TRUE(mEnvironment.Log().Contains(c.mLine)) << c.mFile;
  }
  EXPECT_TRUE(mEnvironment.Log().Contains("Shader Error: "));
  // A broken pixel shader leaves draws without one.
  WriteShader("Bad.ps", "#version 450 core\nvoid Bad() { nonsense; }\n");
  CompiledShader* pixel = Pixel("Shaders\\Bad.ps", "Bad");
  // No pool is running in this test, so the bind compiles on the spot and the result can be
  // checked right after it.
  pixel->BindShader();
  // mCompiled says that the attempt is over, not that it succeeded; the missing mShader shows the
  // failure.
  EXPECT_TRUE(pixel->mCompiled);
  EXPECT_FALSE(pixel->mShader);
  EXPECT_TRUE(mEnvironment.Log().Contains("Error compiling shader: Shaders\\Bad.ps"));
}

// A device that can make no worker context, as where the driver refuses shared contexts.
class ShaderManagerWithoutWorkerContextsTest : public ShaderManagerTest
{
protected:
  void SetUp() override
  {
    // Has to come before the base SetUp, which starts the device.
    GfxDevice::LimitWorkerContexts(0);
    ShaderManagerTest::SetUp();
  }
  void TearDown() override
  {
    ShaderManagerTest::TearDown();
    // The limit is static like the feature level's, so it is lifted again, once the device is
    // gone.
    GfxDevice::LimitWorkerContexts(-1);
  }
};

TEST_F(ShaderManagerWithoutWorkerContextsTest, APixelShaderCompilesOnTheMainThreadAtTheHandOver)
{
  StartPool();
  CompiledShader* red = Pixel("Shaders\\Red.ps", "Red");
  red->BindShader();
  // The worker gets no context and logs that; the compile is then done by the main thread during
  // one of the Updates in here.
  FinishCompile(*red);
  EXPECT_TRUE(red->mShader);
  EXPECT_FALSE(red->mBytecode.empty());
  EXPECT_TRUE(mEnvironment.Log().Contains("No device context to compile shader Shaders\\Red.ps"));
  std::vector<std::string> cached = Entries(ReadCache());
  EXPECT_EQ(cached, std::vector<std::string>{"Red"});
  EXPECT_EQ(mEnvironment.GfxErrors(), 0u);
}

TEST_F(ShaderManagerTest, ShuttingDownWithCompilesQueuedRunsNoneOfThem)
{
  StartPool();
  // Two workers run one long job at a time: a held one keeps both compiles waiting in the queue.
  auto held = std::make_unique<HeldLongJob>();
  // The pool takes ownership of the job, so this reference is good only until the job has been
  // released and finished.
  HeldLongJob& hold = *held;
  mPool->QueueJob(std::move(held));
  // Hands the held job to a worker, which moves it from the waiting jobs to those in flight.
  mPool->Update();
  ASSERT_EQ(mPool->GetLongJobsInFlight(), 1u);
  const uint32_t compiles = CompiledShader::sCompileCount;
  CompiledShader* red = Pixel("Shaders\\Red.ps", "Red");
  CompiledShader* blue = Pixel("Shaders\\Blue.ps", "Blue");
  red->BindShader();
  blue->BindShader();
  mPool->Update();
  // Only waiting jobs are counted here; the held one is in flight.
  EXPECT_EQ(mPool->GetLongJobCount(), 2u);
  // Graphics goes before the pool, as at the end of a run.
  mEnvironment.Stop();
  // Released only after the stop, so the two compiles get their turn when their shaders no longer
  // exist and must end without compiling.
  hold.mRelease = true;
  auto until = std::chrono::steady_clock::now() + kStateWait;
  while ((mPool->GetLongJobCount() > 0 || mPool->GetLongJobsInFlight() > 0) && std::chrono::steady_clock::now() < until)
  {
    mPool->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(mPool->GetLongJobCount(), 0u);
  EXPECT_EQ(mPool->GetLongJobsInFlight(), 0u);
  EXPECT_EQ(CompiledShader::sCompileCount, compiles);
  // TearDown stops the environment and shuts the pool down once more, so both calls have to bear
  // being repeated.
  mPool->Shutdown();
}
