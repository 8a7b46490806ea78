/*
 * Pins the exact text CompiledShader::PrepareSource builds: where the defines, the renaming of the
 * entry point to main and the #line directive land relative to the #version line.
 */
#include "Client/Render/CompiledShader.h"

#include <gtest/gtest.h>

TEST(ShaderSourceTest, DefinesFollowTheVersionLineInListOrderThenTheEntryPoint)
{
  std::string source = "// comment\n#version 450 core\nvoid Shade() {}\n";
  std::string text = CompiledShader::PrepareSource(source, "Shade", {{"B", "0"}, {"A", "110"}});
  // The #line names 3 because void Shade() is the source's third line, so compiler messages keep
  // the source's own numbering.
  EXPECT_EQ(text, "// comment\n#version 450 core\n#define B 0\n#define A 110\n#define Shade main\n#line 3\n"
                  "void Shade() {}\n");
}

TEST(ShaderSourceTest, AnEntryCalledMainIsLeftAlone)
{
  EXPECT_EQ(CompiledShader::PrepareSource("#version 450\nvoid main() {}\n", "main", {}),
            "#version 450\n#line 2\nvoid main() {}\n");
}

TEST(ShaderSourceTest, ASourceWithoutVersionGetsTheDefinesFirst)
{
  EXPECT_EQ(CompiledShader::PrepareSource("void main() {}\n", "main", {{"X", "1"}}),
            "#define X 1\n#line 1\nvoid main() {}\n");
}
