// The game's fonts: the interface, information, large HUD, console and floating-text roles, each a
// family in data/startup/Fonts at a size in interface units (1080 to the window's height; the
// nearest pixel size the family has is taken).

int InstallScript()
{
  @gFonts.mGUIFont = gFonts.GetFont("DejaVuSans", 20);
  @gFonts.mInfoFont = gFonts.GetFont("DejaVuSans", 18);
  @gFonts.mLargeHudFont = gFonts.GetFont("DejaVuSans", 30);
  @gFonts.mConsoleFont = gFonts.GetFont("DejaVuSansMono", 18);
  @gFonts.mFloatingFont = gFonts.GetFont("DejaVuSans", 24);
  return 0;
}
