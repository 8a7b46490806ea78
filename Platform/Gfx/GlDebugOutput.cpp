#include "Platform/Gfx/GlDebugOutput.h"

#include "Shared/Foundation/ErrorLog.h"

#include <epoxy/gl.h>

#include <atomic>
#include <string>

namespace
{
// Only the first reports are written out; a driver error inside a frame loop would flood the log.
constexpr uint32_t kLoggedErrors = 20;

std::atomic<uint32_t> sErrors{0};

void GLAPIENTRY OnDebugMessage(GLenum source, GLenum type, GLuint, GLenum, GLsizei length, const GLchar* message,
                               const void*)
{
  // A shader that does not compile is reported through the compiler's own text.
  if (type != GL_DEBUG_TYPE_ERROR || source == GL_DEBUG_SOURCE_SHADER_COMPILER)
    return;
  uint32_t count = ++sErrors;
  if (count <= kLoggedErrors)
    LOG_ERROR("Graphics driver error: " + std::string(message, length > 0 ? size_t(length) : 0));
}
} // namespace

void GlDebugOutput::Install()
{
  glEnable(GL_DEBUG_OUTPUT);
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
  glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
  glDebugMessageCallback(OnDebugMessage, nullptr);
}

uint32_t GlDebugOutput::ErrorCount()
{
  return sErrors.load();
}
