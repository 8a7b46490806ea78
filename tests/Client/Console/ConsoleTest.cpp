#include "Client/Console/Console.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

TEST(ConsoleTest, LinesAreKeptLoggedAndShownForTheirTime)
{
  LogCapture log;
  SettingsFile settings;
  settings.SetFloat("Default Console Display Time", 5.0f);
  Console console;
  EXPECT_EQ(console.DefaultDisplayTime(), Console::kInitialDisplayTime);
  console.LoadSettings(settings);
  console.AddItem("Failed to connect to server");
  console.AddLongItem("%ff0000ffDisconnected from server", 60.0f, false);
  console.AddLongItem("Ann: hello", 5.0f, true);
  console.Update(4.0f);
  EXPECT_EQ(console.DisplayList().size(), 3u);
  console.Update(1.0f);
  ASSERT_EQ(console.DisplayList().size(), 1u);
  EXPECT_EQ(console.DisplayList().front().mText, "%ff0000ffDisconnected from server");
  EXPECT_EQ(console.History().size(), 3u);
  EXPECT_TRUE(log.Contains("Console: Failed to connect to server\n")) << log.Text();
  EXPECT_TRUE(log.Contains("Console: Ann: hello\n")) << log.Text();
}
