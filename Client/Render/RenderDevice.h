#pragma once
// The client's one graphics device: created and released by Graphics (Initialize, Shutdown), used
// by every renderer directly. Null before start-up made it and after shutdown. Main thread.

class GfxDevice;

extern GfxDevice* gDevice;
