#pragma once
// The HUD's own pictures, which the skin painter writes with the interface skins: the scope, opaque
// black around a clear round view with cross hairs that leave its middle clear (drawn over the
// whole screen, so it is painted at the screen's 16:9 shape and its view stays round); the health
// icon, a red cross for the tall slot left of the health bar; the food icon, a yellow bolt on a
// green drop for the slot left of the endurance and food bars. The same call always paints the
// same pixels.

class BgraImage;

class HudIconPainter
{
public:
  static BgraImage Scope();
  static BgraImage HealthIcon();
  static BgraImage FoodIcon();
};
