#pragma once
// The heap for a software renderer: it rasterizes in this process and takes its vertex buffers
// from the heap at every draw, megabytes each, freed at the draw's end. The C library hands such
// blocks back to the system at once and maps them fresh, zero-filled, page by page at the next
// draw: on one rasterizer thread most of the frame's main-thread time. Kept, the frame reuses
// them. Main thread, at start-up.

#include <string>

namespace RasterizerMemory
{
// On a software renderer, keeps freed heap memory mapped for reuse (and logs so); elsewhere does
// nothing. Whether it did.
bool KeepForSoftwareRenderer(const std::string& rendererName);
} // namespace RasterizerMemory
