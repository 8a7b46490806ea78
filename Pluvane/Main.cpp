// Pluvane: erodes the initial heightmap on the graphics card and writes the terrain sources of
// the server's world maps.

#include "Pluvane/Engine/Engine.h"
#include "Platform/Window/MessageBox.h"

int main()
{
  Pluvane::Engine engine;
  if (engine.Initialize() < 0)
  {
    ShowMessageBox("Error", "Program Initilization abnormaly terminated, See Pluvane.log for details");
    engine.Shutdown(false);
    return 1;
  }
  int result = engine.Run();
  bool mapsFailed = engine.MapsFailed();
  engine.Shutdown(result < 0);
  // A failed frame or maps that could not be written fail the run, so scripts notice.
  return result < 0 || mapsFailed ? 1 : 0;
}
