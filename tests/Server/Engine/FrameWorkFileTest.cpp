// The frame work record a test asks for through the environment: one line a frame with the steady
// clock and the work, nothing without the variable, a logged refusal when the file cannot be made.

#include "Server/Engine/FrameWorkFile.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace
{
// The environment belongs to the whole process, so TearDown clears the variable before the next
// test can see it.
class FrameWorkFileTest : public testing::Test
{
protected:
  void TearDown() override { ::unsetenv(FrameWorkFile::kEnvironmentName); }
  // Reads the steady clock in milliseconds so that the stamps in the file can be bounded by
  // readings taken here.
  static int64_t NowMs()
  {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
  }
  LogCapture mLog;
};

TEST_F(FrameWorkFileTest, EachFrameIsALineOfItsTimeAndWork)
{
  std::string name = mLog.Folder().File("frames.txt");
  ::setenv(FrameWorkFile::kEnvironmentName, name.c_str(), 1);
  // Taken before the file is made, as the lower bound for the first stamp.
  int64_t before = NowMs();
  std::unique_ptr<FrameWorkFile> file = FrameWorkFile::FromEnvironment();
  ASSERT_TRUE(file);
  const float works[] = {0.0015f, 0.00025f, 0.0f, 0.3f};
  for (float work : works)
    file->Write(work);
  // Ending the writer first means the reading below does not depend on when it flushes.
  file.reset();
  int64_t after = NowMs();

  std::ifstream lines(name);
  int64_t stamp = 0, workUs = 0, previous = before;
  // Work is given in seconds and recorded in whole microseconds: 0.0015 s becomes 1500.
  const int64_t expected[] = {1500, 250, 0, 300000};
  for (int64_t want : expected)
  {
    ASSERT_TRUE(lines >> stamp >> workUs);
    EXPECT_EQ(workUs, want);
    // Equal stamps are allowed, since several writes fit in one millisecond.
    EXPECT_GE(stamp, previous);
    EXPECT_LE(stamp, after);
    previous = stamp;
  }
  EXPECT_FALSE(lines >> stamp) << "one line a frame";
}

TEST_F(FrameWorkFileTest, NothingIsWrittenUnlessAskedOrWhenTheFileCannotBeMade)
{
  EXPECT_FALSE(FrameWorkFile::FromEnvironment());
  ::setenv(FrameWorkFile::kEnvironmentName, "", 1);
  EXPECT_FALSE(FrameWorkFile::FromEnvironment());
  EXPECT_FALSE(mLog.Contains("frame work file"));

  // The parent folder does not exist, so opening the file fails and the system's reason must reach
  // the log.
  std::string missing = mLog.Folder().File("no such folder/frames.txt");
  ::setenv(FrameWorkFile::kEnvironmentName, missing.c_str(), 1);
  EXPECT_FALSE(FrameWorkFile::FromEnvironment());
  EXPECT_TRUE(mLog.Contains("Error: Could not open the frame work file " + missing + ": No such file or directory"))
    << mLog.Text();
}
} // namespace
