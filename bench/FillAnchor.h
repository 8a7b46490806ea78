#pragma once
// The fill anchor that frame budgets are stated against, timed in the same run as the frame it
// judges, since software GL speed varies from machine to machine: one full-screen pass at a given
// size whose every pixel takes six trilinear samples of a 64-cubed volume texture, drawn into an
// off-screen target of that size and finished by the driver.
//
// Needs a current GL 4.5 context (the benchmark's window). Pass binds its own program, vertex
// array, target, texture and sampler and leaves them unbound, with depth test, culling and
// blending off; a caller that caches GL state resets its cache afterwards (gDevice->ResetState()).

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

class FillAnchor
{
public:
  static constexpr int kVolumeEdge = 64;
  static constexpr int kSamples = 6;

  FillAnchor(int width, int height)
    : mWidth(width)
    , mHeight(height)
  {
    CreateVolume();
    CreateTarget();
    mProgram = LinkProgram();
    glCreateVertexArrays(1, &mVertexArray);
  }
  ~FillAnchor()
  {
    glDeleteProgram(mProgram);
    glDeleteVertexArrays(1, &mVertexArray);
    glDeleteFramebuffers(1, &mFramebuffer);
    glDeleteTextures(1, &mTarget);
    glDeleteTextures(1, &mVolume);
    glDeleteSamplers(1, &mSampler);
  }
  FillAnchor(const FillAnchor&) = delete;
  FillAnchor& operator=(const FillAnchor&) = delete;

  // One pass, finished.
  void Pass()
  {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mFramebuffer);
    glViewport(0, 0, mWidth, mHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisablei(GL_BLEND, 0);
    glUseProgram(mProgram);
    glBindVertexArray(mVertexArray);
    glBindTextureUnit(0, mVolume);
    glBindSampler(0, mSampler);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
    glBindSampler(0, 0);
    glBindTextureUnit(0, 0);
    glUseProgram(0);
    glBindVertexArray(0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  }

  bool Ready() const { return mProgram != 0; }

private:
  void CreateVolume()
  {
    std::vector<uint8_t> texels(size_t(kVolumeEdge) * kVolumeEdge * kVolumeEdge * 4);
    uint32_t state = 12345;
    for (uint8_t& texel : texels)
    {
      state = state * 1664525u + 1013904223u;
      texel = uint8_t(state >> 24);
    }
    glCreateTextures(GL_TEXTURE_3D, 1, &mVolume);
    glTextureStorage3D(mVolume, 7, GL_RGBA8, kVolumeEdge, kVolumeEdge, kVolumeEdge);
    glTextureSubImage3D(mVolume, 0, 0, 0, 0, kVolumeEdge, kVolumeEdge, kVolumeEdge, GL_RGBA, GL_UNSIGNED_BYTE,
                        texels.data());
    glGenerateTextureMipmap(mVolume);
    glCreateSamplers(1, &mSampler);
    glSamplerParameteri(mSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(mSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(mSampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(mSampler, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glSamplerParameteri(mSampler, GL_TEXTURE_WRAP_R, GL_REPEAT);
  }
  void CreateTarget()
  {
    glCreateTextures(GL_TEXTURE_2D, 1, &mTarget);
    glTextureStorage2D(mTarget, 1, GL_RGBA8, mWidth, mHeight);
    glCreateFramebuffers(1, &mFramebuffer);
    glNamedFramebufferTexture(mFramebuffer, GL_COLOR_ATTACHMENT0, mTarget, 0);
  }
  static GLuint Compile(GLenum stage, const char* source)
  {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
  }
  static GLuint LinkProgram()
  {
    // A triangle over the whole target; the volume is walked a little further per sample, so the
    // taps neither coincide nor repeat within a pixel.
    const char* vertex = "#version 450 core\n"
                         "out vec2 vUv;\n"
                         "void main() {\n"
                         "  vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);\n"
                         "  vUv = corner;\n"
                         "  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
                         "}\n";
    const char* pixel = "#version 450 core\n"
                        "layout(binding = 0) uniform sampler3D uVolume;\n"
                        "in vec2 vUv;\n"
                        "out vec4 outColour;\n"
                        "void main() {\n"
                        "  vec4 sum = vec4(0.0);\n"
                        "  for (int i = 0; i < 6; ++i)\n"
                        "    sum += texture(uVolume, vec3(vUv * 1.5, (float(i) + 0.5) / 6.0) + vec3(0.013 * float(i)));\n"
                        "  outColour = sum / 6.0;\n"
                        "}\n";
    GLuint program = glCreateProgram();
    GLuint shaders[2] = {Compile(GL_VERTEX_SHADER, vertex), Compile(GL_FRAGMENT_SHADER, pixel)};
    for (GLuint shader : shaders)
      glAttachShader(program, shader);
    glLinkProgram(program);
    for (GLuint shader : shaders)
      glDeleteShader(shader);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
      glDeleteProgram(program);
      return 0;
    }
    return program;
  }

  int mWidth;
  int mHeight;
  GLuint mVolume = 0;
  GLuint mSampler = 0;
  GLuint mTarget = 0;
  GLuint mFramebuffer = 0;
  GLuint mProgram = 0;
  GLuint mVertexArray = 0;
};
