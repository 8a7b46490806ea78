#pragma once
// What a frame asks of the renderer, from the driver's pipeline statistics (Mesa's software
// renderer keeps them): the fragments rasterized per pixel of the target (the overdraw; the
// software renderer counts them before the depth test) and the triangles that reach the
// rasterizer.

#include <epoxy/gl.h>

#include <benchmark/benchmark.h>

#include <functional>

// Runs the frame once between the queries and puts the two figures in the state's counters.
inline void CountFrameWork(const std::function<void()>& frame, double pixels, benchmark::State& state)
{
  const GLenum kinds[] = {GL_FRAGMENT_SHADER_INVOCATIONS_ARB, GL_CLIPPING_OUTPUT_PRIMITIVES_ARB};
  GLuint queries[2] = {};
  glGenQueries(2, queries);
  for (int i = 0; i < 2; ++i)
    glBeginQuery(kinds[i], queries[i]);
  frame();
  GLuint64 counts[2] = {};
  for (int i = 0; i < 2; ++i)
  {
    glEndQuery(kinds[i]);
    glGetQueryObjectui64v(queries[i], GL_QUERY_RESULT, &counts[i]);
  }
  glDeleteQueries(2, queries);
  state.counters["fragments_per_pixel"] = double(counts[0]) / pixels;
  state.counters["triangles_rasterized"] = double(counts[1]);
}
