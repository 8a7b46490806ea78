// A vertex shader that does not compile ends the renderer's start (the GUI's) or the game start's
// shader families (the terrain's, whose layouts come from the vertices' fixed offsets rather than
// from the shader), each with its family's line in the log.

#include "RenderEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

TEST(BrokenShaderTest, AVertexShaderThatDoesNotCompileEndsItsFamilysStart)
{
  struct Case
  {
    const char* mFile;
    const char* mEntry;
    bool mStartFails; // the renderer's own start, else the game start's shader families
    const char* mLine;
  };
  for (const Case& c : {Case{"GUI.vs", "GUIVertexShader", true, "Could not initialize the gui shader."},
                        Case{"Main.vs", "MainVertexShader", false, "Could not initialize the voxel shader."}})
  {
    SCOPED_TRACE(c.mFile);
    RenderEnvironment environment;
    environment.PrepareFolder();
    std::ofstream(environment.Home() / "data" / "startup" / "Shaders" / c.mFile, std::ios::trunc)
      << "#version 450 core\nvoid " << c.mEntry << "() { nonsense; }\n";
    const int started = environment.Start(64, 64);
    if (started == -1 && !std::getenv("DISPLAY"))
      GTEST_SKIP() << "needs a display";
    if (c.mStartFails)
      EXPECT_LT(started, 0);
    else
    {
      ASSERT_EQ(started, 0) << environment.Log().Text();
      EXPECT_LT(environment.Renderer().InitShaders(), 0);
    }
    EXPECT_TRUE(environment.Log().Contains(std::string("Error compiling shader: Shaders\\") + c.mFile))
      << environment.Log().Text();
    EXPECT_TRUE(environment.Log().Contains(c.mLine)) << environment.Log().Text();
  }
}
