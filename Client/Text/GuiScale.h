#pragma once
// GUI units per physical pixel on each axis, as the renderer reports them (1920 / window width,
// 1080 / window height); 1 on both while there is no renderer. Main thread.

struct GuiScale
{
  float mX = 1.0f;
  float mY = 1.0f;
};

GuiScale CurrentGuiScale();
