#pragma once
// Where the passes of a frame begin (the clear, each shadow cascade, terrain, cubes, models,
// water, sky, clouds, transparency, grass, the transparency's composite, which waits for what was
// drawn into its targets, GUI, the present), for whoever measures them (bench/InGameFrameBench
// takes each pass's wall time, triangles and fragments). A mark ends the pass before it; nullptr ends the
// last. Without a listener a mark costs one test. Main thread.

using FramePassListener = void (*)(const char* pass);
extern FramePassListener gFramePassListener;

inline void MarkFramePass(const char* pass)
{
  if (gFramePassListener != nullptr)
    gFramePassListener(pass);
}
