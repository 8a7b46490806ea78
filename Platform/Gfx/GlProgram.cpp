/*
 * Turns GLSL text or a saved driver binary into a separable program of one stage, and reads back
 * what a linked program declares. Both ways in end in Finish, which gives samplers their texture
 * units from names such as t2_s1 before it hands over the shader record. GlStateCache later uses
 * the recorded slots and units to bind textures and samplers. Binary writes the five-byte header
 * that LoadBinary checks, so the two must change together. A program that fails on the way is
 * deleted here, and the caller gets a result code.
 */
#include "Platform/Gfx/GlProgram.h"

#include "Platform/Gfx/GlObjects.h"
#include "Platform/Gfx/GlStateCache.h"
#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace
{
// The binary's first bytes: the driver's binary format, then the stage it was made for.
constexpr size_t kBinaryHeader = 5;

// Tells samplers from ordinary uniforms in AssignSamplerUnits. A sampler type missing from this
// list is passed over there and gets no unit, so shaders that use a new type need it added here.
bool IsSamplerType(GLenum type)
{
  switch (type)
  {
  case GL_SAMPLER_1D:
  case GL_SAMPLER_2D:
  case GL_SAMPLER_3D:
  case GL_SAMPLER_CUBE:
  case GL_SAMPLER_2D_SHADOW:
  case GL_SAMPLER_2D_ARRAY:
  case GL_SAMPLER_2D_ARRAY_SHADOW:
  case GL_SAMPLER_CUBE_SHADOW:
  case GL_SAMPLER_CUBE_MAP_ARRAY:
  case GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW:
  case GL_SAMPLER_2D_MULTISAMPLE:
  case GL_SAMPLER_2D_MULTISAMPLE_ARRAY:
  case GL_SAMPLER_BUFFER:
  case GL_INT_SAMPLER_2D:
  case GL_INT_SAMPLER_3D:
  case GL_INT_SAMPLER_2D_ARRAY:
  case GL_UNSIGNED_INT_SAMPLER_2D:
  case GL_UNSIGNED_INT_SAMPLER_3D:
  case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY:
    return true;
  default:
    return false;
  }
}

// Maps a GLSL scalar or vector type to component type and count, such as GL_INT_VEC3 to signed and
// 3. Matrices and doubles have no entry; they return false and leave the outputs untouched.
bool ComponentsOf(GLenum type, GfxComponentType& component, uint32_t& count)
{
  struct Entry
  {
    GLenum mType;
    GfxComponentType mComponent;
    uint32_t mCount;
  };
  static constexpr Entry kTypes[] = {
    {GL_FLOAT, eComponentFloat, 1},           {GL_FLOAT_VEC2, eComponentFloat, 2},
    {GL_FLOAT_VEC3, eComponentFloat, 3},      {GL_FLOAT_VEC4, eComponentFloat, 4},
    {GL_UNSIGNED_INT, eComponentUint, 1},     {GL_UNSIGNED_INT_VEC2, eComponentUint, 2},
    {GL_UNSIGNED_INT_VEC3, eComponentUint, 3}, {GL_UNSIGNED_INT_VEC4, eComponentUint, 4},
    {GL_INT, eComponentSint, 1},              {GL_INT_VEC2, eComponentSint, 2},
    {GL_INT_VEC3, eComponentSint, 3},         {GL_INT_VEC4, eComponentSint, 4},
  };
  for (const Entry& entry : kTypes)
    if (entry.mType == type)
    {
      component = entry.mComponent;
      count = entry.mCount;
      return true;
    }
  return false;
}

// The reported length includes the terminating zero. At least one byte is allocated, so an empty
// answer still gives a valid buffer, and the string is then cut at the terminator.
std::string ResourceName(GLuint program, GLenum interface, GLuint index)
{
  GLint length = 0;
  GLenum property = GL_NAME_LENGTH;
  glGetProgramResourceiv(program, interface, index, 1, &property, 1, nullptr, &length);
  std::string name(size_t(std::max(length, 1)), '\0');
  glGetProgramResourceName(program, interface, index, GLsizei(name.size()), nullptr, name.data());
  name.resize(std::strlen(name.c_str()));
  return name;
}

// Parses the decimal number at the start of text into value; the count of digits read.
size_t ReadNumber(std::string_view text, uint32_t& value)
{
  // No sign or leading space is accepted. A number too large for 32 bits is an error, so it counts
  // as 0 digits and value stays as it was.
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() ? size_t(result.ptr - text.data()) : 0;
}
} // namespace

// Takes over the program: on failure it is already deleted, so callers must not delete it again,
// and shader is left unchanged.
int GlProgram::Finish(GLuint program, GfxStage stage, GfxPtr<GfxShader>& shader, std::string& errors)
{
  // Not a GfxPtr until it is whole: this may run on a worker thread, where the layer's release
  // must not run.
  auto made = std::make_unique<GfxShader>();
  made->mProgram = program;
  made->mStage = stage;
  if (!AssignSamplerUnits(*made, errors))
  {
    glDeleteProgram(program);
    return eGfxFail;
  }
  shader.reset(made.release());
  return eGfxOk;
}

std::string GlProgram::ProgramLog(GLuint program)
{
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(size_t(std::max(length, 1)), '\0');
  glGetProgramInfoLog(program, GLsizei(log.size()), nullptr, log.data());
  log.resize(std::strlen(log.c_str()));
  return log;
}

// A failed compile or link puts the driver's log in errors and deletes the objects made so far.
int GlProgram::Compile(GfxStage stage, const std::string& source, GfxPtr<GfxShader>& shader, std::string& errors)
{
  GLuint object = glCreateShader(stage == eVertexStage ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  const char* text = source.c_str();
  GLint length = GLint(source.size());
  glShaderSource(object, 1, &text, &length);
  glCompileShader(object);
  GLint compiled = GL_FALSE;
  glGetShaderiv(object, GL_COMPILE_STATUS, &compiled);
  if (!compiled)
  {
    GLint logLength = 0;
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &logLength);
    errors.assign(size_t(std::max(logLength, 1)), '\0');
    glGetShaderInfoLog(object, GLsizei(errors.size()), nullptr, errors.data());
    errors.resize(std::strlen(errors.c_str()));
    glDeleteShader(object);
    return eGfxFail;
  }
  GLuint program = glCreateProgram();
  // Both parameters take effect at link time, so they must be set before glLinkProgram. Without
  // the separable flag the program could not be used as a stage of a program pipeline.
  glProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
  glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  glAttachShader(program, object);
  glLinkProgram(program);
  // The linked program no longer needs the shader object. Deleting it while attached would merely
  // mark it for deletion, so it is detached first.
  glDetachShader(program, object);
  glDeleteShader(object);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked)
  {
    errors = ProgramLog(program);
    glDeleteProgram(program);
    return eGfxFail;
  }
  return Finish(program, stage, shader, errors);
}

// Writes the header followed by the driver's data. An empty vector means that the driver gave no
// binary.
void GlProgram::Binary(const GfxShader& shader, std::vector<uint8_t>& bytes)
{
  bytes.clear();
  GLint length = 0;
  glGetProgramiv(shader.mProgram, GL_PROGRAM_BINARY_LENGTH, &length);
  if (length <= 0)
    return;
  bytes.resize(kBinaryHeader + size_t(length));
  GLenum format = 0;
  GLsizei written = 0;
  glGetProgramBinary(shader.mProgram, length, &written, &format, bytes.data() + kBinaryHeader);
  if (written <= 0)
  {
    bytes.clear();
    return;
  }
  // The driver may write less than it announced; the spare bytes must go, since LoadBinary takes
  // its length from the size of the whole span.
  bytes.resize(kBinaryHeader + size_t(written));
  uint32_t formatWord = format;
  // The format is stored in the machine's own byte order and read back the same way.
  std::memcpy(bytes.data(), &formatWord, 4);
  bytes[4] = uint8_t(shader.mStage);
}

int GlProgram::LoadBinary(GfxStage stage, std::span<const uint8_t> bytes, GfxPtr<GfxShader>& shader)
{
  // A header without data is refused, so at least 6 bytes are needed. The stage byte stops a
  // vertex binary from being loaded as a pixel shader.
  if (bytes.size() <= kBinaryHeader || bytes[4] != uint8_t(stage))
    return eGfxInvalidArgument;
  uint32_t format = 0;
  std::memcpy(&format, bytes.data(), 4);
  GLint formatCount = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formatCount);
  if (formatCount <= 0)
    return eGfxUnsupported;
  GLuint program = glCreateProgram();
  glProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
  glProgramBinary(program, format, bytes.data() + kBinaryHeader, GLsizei(bytes.size() - kBinaryHeader));
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // Drivers may refuse a binary, for example after a driver update, so this is an ordinary outcome
  // and not logged.
  if (!linked)
  {
    glDeleteProgram(program);
    return eGfxFail;
  }
  std::string errors;
  // Loading a binary puts uniforms back to their initial values, so the sampler units are assigned
  // again, just as after a compile.
  return Finish(program, stage, shader, errors);
}

// For "t2_s1_level" the first number is 2, which leaves "_s1_level"; the second is 1, which leaves
// "_level". An array sampler is listed as "t2[0]" and fails on its bracket. After false the
// binding may be partly filled and must not be used.
bool GlProgram::ParseSamplerName(const std::string& name, GlSamplerBinding& binding)
{
  constexpr std::string_view kAtLevel = "_level";
  std::string_view text = name;
  if (text.size() < 2 || text[0] != 't')
    return false;
  size_t digits = ReadNumber(text.substr(1), binding.mTextureSlot);
  // GlStateCache indexes its slot arrays with these numbers unchecked, so the range has to be
  // enforced here.
  if (digits == 0 || binding.mTextureSlot >= uint32_t(GlStateCache::kTextureSlots))
    return false;
  text.remove_prefix(1 + digits);
  binding.mSamplerSlot = -1;
  binding.mAtLevel = false;
  if (text.empty())
    return true;
  uint32_t sampler = 0;
  if (text.size() < 3 || text.substr(0, 2) != "_s")
    return false;
  digits = ReadNumber(text.substr(2), sampler);
  if (digits == 0 || sampler >= uint32_t(GlStateCache::kSamplerSlots))
    return false;
  text.remove_prefix(2 + digits);
  if (!text.empty() && text != kAtLevel)
    return false;
  binding.mSamplerSlot = int32_t(sampler);
  binding.mAtLevel = !text.empty();
  return true;
}

bool GlProgram::AssignSamplerUnits(GfxShader& shader, std::string& errors)
{
  GLuint program = shader.mProgram;
  GLint count = 0;
  glGetProgramInterfaceiv(program, GL_UNIFORM, GL_ACTIVE_RESOURCES, &count);
  // Vertex shaders take units from kVertexUnitBase upwards and other shaders from 0 to just below
  // it, so two stages bound together do not share a unit.
  GLuint unit = shader.mStage == eVertexStage ? GlStateCache::kVertexUnitBase : 0;
  GLuint lastUnit = unit + GlStateCache::kVertexUnitBase;
  for (GLint i = 0; i < count; ++i)
  {
    const GLenum properties[2] = {GL_TYPE, GL_LOCATION};
    GLint values[2] = {};
    glGetProgramResourceiv(program, GL_UNIFORM, GLuint(i), 2, properties, 2, nullptr, values);
    if (!IsSamplerType(GLenum(values[0])))
      continue;
    std::string name = ResourceName(program, GL_UNIFORM, GLuint(i));
    GlSamplerBinding binding;
    // A stage that has used up its units fails here as well as a name that does not parse.
    if (!ParseSamplerName(name, binding) || unit >= lastUnit)
    {
      errors = "Sampler " + name + " does not name its texture and sampler slots (as t2_s1, t2_s1_level or t2)";
      return false;
    }
    // Units are handed out in the order the driver lists the samplers, so a unit says nothing
    // about the slot; use the binding to get from one to the other.
    binding.mUnit = unit++;
    glProgramUniform1i(program, values[1], GLint(binding.mUnit));
    shader.mSamplers.push_back(binding);
  }
  return true;
}

// Walks back over the trailing digits: for "TEXCOORD12" end drops from 10 to 8, giving "TEXCOORD"
// and 12. An index too large for 32 bits stays 0.
void GlProgram::SplitSemantic(const std::string& name, std::string& semantic, uint32_t& index)
{
  size_t end = name.size();
  while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9')
    --end;
  semantic = name.substr(0, end);
  index = 0;
  if (end < name.size())
    ReadNumber(std::string_view(name).substr(end), index);
}

// Lists the inputs the linker kept, sorted by location. After an error the list may be partly
// filled.
int GlProgram::Inputs(const GfxShader& shader, std::vector<GfxShaderInput>& inputs, GfxInputLocations locations)
{
  inputs.clear();
  GLint count = 0;
  glGetProgramInterfaceiv(shader.mProgram, GL_PROGRAM_INPUT, GL_ACTIVE_RESOURCES, &count);
  for (GLint i = 0; i < count; ++i)
  {
    const GLenum properties[2] = {GL_TYPE, GL_LOCATION};
    GLint values[2] = {};
    glGetProgramResourceiv(shader.mProgram, GL_PROGRAM_INPUT, GLuint(i), 2, properties, 2, nullptr, values);
    if (values[1] < 0)
      continue; // built-in inputs such as gl_VertexID
    std::string name = ResourceName(shader.mProgram, GL_PROGRAM_INPUT, GLuint(i));
    GfxShaderInput input;
    input.mLocation = values[1];
    if (!ComponentsOf(GLenum(values[0]), input.mType, input.mComponents))
    {
      LOG_ERROR("Vertex input " + name + " has a type no vertex layout can feed");
      return eGfxInvalidArgument;
    }
    SplitSemantic(name, input.mSemantic, input.mSemanticIndex);
    inputs.push_back(input);
  }
  // The driver lists inputs in no promised order, and the gap check below compares each location
  // with its index.
  std::sort(inputs.begin(), inputs.end(),
            [](const GfxShaderInput& a, const GfxShaderInput& b) { return a.mLocation < b.mLocation; });
  if (locations == eInputLocationsSparse)
    return eGfxOk;
  // With locations 0 and 2, index 1 holds location 2, so location 1 is reported as missing.
  for (size_t i = 0; i < inputs.size(); ++i)
    if (inputs[i].mLocation != int32_t(i))
    {
      LOG_ERROR("Vertex inputs must use locations 0 to " + std::to_string(inputs.size() - 1) +
                " without gaps; location " + std::to_string(i) + " is missing (an input the shader does not use)");
      return eGfxInvalidArgument;
    }
  return eGfxOk;
}
