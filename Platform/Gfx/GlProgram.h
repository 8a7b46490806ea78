#pragma once
// For Platform/Gfx sources only: separable programs from GLSL sources or driver binaries, and
// what a linked program declares (vertex inputs, samplers). Runs on any thread with a current
// context of the device's share group.

#include "Platform/Gfx/GfxDescs.h"
#include "Platform/Gfx/GfxResource.h"
#include "Platform/Gfx/GlObjects.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class GlProgram
{
public:
  static int Compile(GfxStage stage, const std::string& source, GfxPtr<GfxShader>& shader, std::string& errors);
  static void Binary(const GfxShader& shader, std::vector<uint8_t>& bytes);
  static int LoadBinary(GfxStage stage, std::span<const uint8_t> bytes, GfxPtr<GfxShader>& shader);
  static int Inputs(const GfxShader& shader, std::vector<GfxShaderInput>& inputs, GfxInputLocations locations);

  // "TEXCOORD1" -> ("TEXCOORD", 1); "POSITION" -> ("POSITION", 0).
  static void SplitSemantic(const std::string& name, std::string& semantic, uint32_t& index);
  // "t2_s1" -> texture slot 2, sampler slot 1; "t2_s1_level" the same, read at named levels;
  // "t3" -> texture slot 3, sampler -1. False for other names or slots out of range.
  static bool ParseSamplerName(const std::string& name, GlSamplerBinding& binding);

private:
  // Gives every sampler of the program its texture unit and records its slots; false, with the
  // reason in errors, for a sampler whose name does not say its slots.
  static bool AssignSamplerUnits(GfxShader& shader, std::string& errors);
  static std::string ProgramLog(GLuint program);
  // The shader record of a linked program, once its samplers have units; deletes the program
  // when they cannot have them.
  static int Finish(GLuint program, GfxStage stage, GfxPtr<GfxShader>& shader, std::string& errors);
};
