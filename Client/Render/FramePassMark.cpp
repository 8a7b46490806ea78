/*
 * Defines the frame pass listener, null until someone sets it.
 */
#include "Client/Render/FramePassMark.h"

FramePassListener gFramePassListener = nullptr;
