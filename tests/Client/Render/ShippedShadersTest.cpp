// Every shader the client ships compiles as GLSL 4.50 under its entry point, checked by the
// reference compiler without a graphics device.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace
{
// One compiler run. mEntry is defined as main on the command line, so it must match the function's
// name in the file exactly. mDefines goes into the command unquoted, so several options are
// separated by spaces.
struct ShippedShader
{
  const char* mFile;
  const char* mStage;
  const char* mEntry;
  const char* mDefines = "";
};

// One row for each combination of entry point and defines to compile, so a file may appear many
// times. Each file found in kFolders needs at least one row, or EveryShippedShaderIsChecked fails.
const ShippedShader kShaders[] = {
  {"Boxel.vs", "vert", "BoxelVertexShader"},
  {"Boxel.ps", "frag", "BoxelPixelShader"},
  {"Cloud.vs", "vert", "CloudVertexShader"},
  {"Cloud.ps", "frag", "CloudPixelShader"},
  {"Cloud.ps", "frag", "CloudCompositePixelShader", "-DCOMPOSITESHADER=0"},
  {"DepthCopy.vs", "vert", "DepthCopyVertexShader"},
  {"DepthCopy.ps", "frag", "DepthCopyPixelShader"},
  {"DepthCopy.ps", "frag", "DepthCopyPixelShader", "-DMULTISAMPLE=4"},
  {"GUI.vs", "vert", "GUIVertexShader"},
  {"GUI.ps", "frag", "GUIPixelShader"},
  {"GUI.ps", "frag", "GUIPixelShader", "-DTEXTUREARRAY=1"},
  {"Order Independent Transparency.vs", "vert", "OITVertexShader", "-DMULTISAMPLE=1"},
  {"Order Independent Transparency.ps", "frag", "OITPixelShader", "-DMULTISAMPLE=1"},
  {"Order Independent Transparency.ps", "frag", "OITPixelShader", "-DMULTISAMPLE=4"},
  {"Main.vs", "vert", "MainVertexShader"},
  {"Main.ps", "frag", "MainPixelShader"},
  {"Main.vs", "vert", "MainVertexShader", "-DWATER=0"},
  {"Main.vs", "vert", "MainVertexShader", "-DWATER=0 -DWATERHORIZON=0"},
  {"Main.ps", "frag", "MainPixelShader", "-DWATER=0 -DMULTISAMPLE=1"},
  {"Main.ps", "frag", "MainPixelShader", "-DWATER=0 -DMULTISAMPLE=4"},
  {"Main.ps", "frag", "MainPixelShader", "-DWATER=0 -DWATERHORIZON=0"},
  {"Main.vs", "vert", "MainVertexShader", "-DSHADER_GRASS=0 -DSHADER_GRASS_VIEW_RANGE=62.5"},
  {"Main.vs", "vert", "MainVertexShader", "-DSHADER_GRASS=0 -DSHADER_GRASS_VIEW_RANGE=1e+09"},
  {"Main.ps", "frag", "MainPixelShader", "-DSHADER_GRASS=0 -DSHADOW=0"},
  {"Main.ps", "frag", "MainPixelShader", "-DSHADER_GRASS=0 -DSHADOW=0 -DORDERINDEPENDANTTRANSPARENCY=0"},
  {"Main.vs", "vert", "MainVertexShader", "-DVERTEX_UV=0 -DPARTICLE=0 -DVERTEX_COLOR=0"},
  {"Main.ps", "frag", "MainPixelShader", "-DVERTEX_UV=0 -DPARTICLE=0 -DVERTEX_COLOR=0 -DALPHABLENDING=0"},
  {"Main.ps", "frag", "MainPixelShader", "-DVERTEX_UV=0 -DPARTICLE=0 -DLIGHTING=0 -DSHADOW=0 -DORDERINDEPENDANTTRANSPARENCY=0"},
  {"Main.vs", "vert", "MainVertexShader", "-DVERTEX_UV=0 -DMAX_LIGHTS=16"},
  {"Main.vs", "vert", "MainVertexShader", "-DVERTEX_UV=0 -DSKINNED=0 -DVERTEX_NORMALMAP=0 -DNORMALMAP=0"},
  {"Main.vs", "vert", "MainVertexShader", "-DVERTEX_UV=0 -DINSTANCED=0 -DMAX_LIGHTS=1024 -DVERTEX_NORMALMAP=0 -DMULTISAMPLEUV=0"},
  {"Main.ps", "frag", "MainPixelShader", "-DVERTEX_UV=0 -DSHADER_MODEL=0"},
  {"Main.ps", "frag", "MainPixelShader", "-DVERTEX_UV=0 -DSHADER_LEAF=0 -DSHADOW=0 -DNORMALMAP=0 -DCOMPRESSEDNORMALMAP=0 -DROUGHNESSTEXTURE=0 -DMETALNESSTEXTURE=0 -DENVMAPPING=0 -DIRRADIANCEMAPPING=0"},
  {"Main.ps", "frag", "MainPixelShader", "-DVERTEX_UV=0 -DINSTANCED=0 -DMAX_LIGHTS=1024 -DSHADER_FURTWOSIDED=0 -DSHADOW=0 -DNORMALMAP=0 -DORDERINDEPENDANTTRANSPARENCY=0"},
  {"Main.ps", "frag", "MainPixelShader", "-DVERTEX_UV=0 -DSHADER_GLASS=0 -DALPHABLENDING=0"},
  {"Shadow.vs", "vert", "ShadowVertexShader"},
  {"Shadow.vs", "vert", "ShadowVertexShader", "-DSKINNED=0"},
  {"Shadow.vs", "vert", "ShadowVertexShader", "-DINSTANCED=0"},
  {"Shadow.ps", "frag", "ShadowPixelShader"},
  {"Model No Lighting.vs", "vert", "ModelVertexShader"},
  {"Model No Lighting.vs", "vert", "ModelVertexShader", "-DNORMALMAP_INPUT=0"},
  {"Model No Lighting.ps", "frag", "ModelPixelShader"},
};

// Shaders the client ships and those a server shares with its clients.
const char* const kFolders[] = {"data/startup/Shaders", "data/shared/Shaders"};

// The folders are tried in the order of kFolders, so a name present in both resolves to the
// startup copy and the shared one is not compiled. A name in neither gives an empty path, which
// the caller must test for.
std::filesystem::path Find(const char* file)
{
  for (const char* folder : kFolders)
  {
    std::filesystem::path path = std::filesystem::path(VOSTREL_SOURCE_DIR) / folder / file;
    if (std::filesystem::exists(path))
      return path;
  }
  return {};
}
} // namespace

TEST(ShippedShadersTest, EveryShaderCompilesUnderItsEntryPoint)
{
  for (const ShippedShader& shader : kShaders)
  {
    std::filesystem::path path = Find(shader.mFile);
    // A row whose file is missing ends the test here, so the rows after it are not compiled in
    // that run.
    ASSERT_FALSE(path.empty()) << shader.mFile;
    // The first row becomes glslangValidator -l -S vert -DBoxelVertexShader=main, then the quoted
    // path. The stage is passed because the extensions .vs and .ps do not tell the compiler which
    // one it is. The quotes keep names such as "Model No Lighting.vs" in one argument, and 2>&1
    // brings error output into the pipe, which carries standard output only.
    std::string command = std::string("glslangValidator -l -S ") + shader.mStage + " -D" + shader.mEntry + "=main " + shader.mDefines + " \"" +
                          path.string() + "\" 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    // Reads to the end before closing, so the compiler cannot block on a full pipe and its
    // messages are at hand if it fails. A line longer than 255 characters arrives in pieces that
    // the appending joins again.
    while (std::fgets(buffer, sizeof(buffer), pipe))
      output += buffer;
    // The status is 0 only when the command ran and exited with 0, so a machine without
    // glslangValidator fails here too. EXPECT lets the remaining rows run after a failure.
    EXPECT_EQ(::pclose(pipe), 0) << shader.mFile << ":\n" << output;
  }
}

TEST(ShippedShadersTest, EveryShippedShaderIsChecked)
{
  // A set, since rows repeat file names and only their presence matters.
  std::set<std::string> listed;
  for (const ShippedShader& shader : kShaders)
    listed.insert(shader.mFile);
  for (const char* folder : kFolders)
  {
    std::filesystem::path path = std::filesystem::path(VOSTREL_SOURCE_DIR) / folder;
    if (!std::filesystem::exists(path))
      continue;
    // The listing does not descend into subfolders, and every entry counts whatever its extension,
    // so a subfolder or a stray text file fails the test as well.
    for (const auto& entry : std::filesystem::directory_iterator(path))
      EXPECT_TRUE(listed.count(entry.path().filename().string())) << entry.path() << " is not in the table";
  }
}
