// The default key map: binds keys to the input actions of the game. Key names are single letters
// and digits or the "VK_" names of the keys; "+" joins modifier keys to the key they modify, and
// a key's bindings are tried in the order they are added here, so a binding with a modifier comes
// before the plain one of the same key. A double click fires its second action when something
// handles it.

int InstallScript()
{
  // Menus and the interface.
  gInput.AddBinding("Menu Click", "VK_LBUTTON");
  gInput.AddBinding("Right Menu Click", "VK_RBUTTON");
  gInput.AddDoubleClickBinding("Menu Click", "Double Click");
  gInput.AddBinding("Scroll Up", "VK_SCROLLWHEELUP");
  gInput.AddBinding("Scroll Down", "VK_SCROLLWHEELDOWN");
  gInput.AddBinding("Menu Up", "VK_UP");
  gInput.AddBinding("Menu Down", "VK_DOWN");
  gInput.AddBinding("Menu Left", "VK_LEFT");
  gInput.AddBinding("Menu Right", "VK_RIGHT");
  gInput.AddBinding("Menu Tab", "VK_TAB");
  gInput.AddBinding("Menu Select", "VK_RETURN");
  gInput.AddBinding("Exit Menu", "VK_ESCAPE");
  // Escape that closes nothing (no open glass, console, prompt or mode) pauses, as F10 does.
  gInput.AddBinding("Exit Game", "VK_ESCAPE");
  gInput.AddBinding("Paste Text", "VK_CONTROL+V");
  gInput.AddBinding("Toggle GUI", "VK_F1");
  gInput.AddBinding("Help", "VK_F2");
  gInput.AddBinding("Debug Info", "VK_F3");
  gInput.AddBinding("Console", "VK_OEM_3");
  gInput.AddBinding("Inventory", "I");
  gInput.AddBinding("Status Menu", "C");
  gInput.AddBinding("Party Menu", "P");
  gInput.AddBinding("Quest Menu", "J");
  gInput.AddBinding("Music Previous", "VK_CONTROL+VK_PRIOR");
  gInput.AddBinding("Music Next", "VK_CONTROL+VK_NEXT");
  gInput.AddBinding("Music Pause", "VK_CONTROL+VK_PAUSE");

  // Moving. Keyboards whose top letter row starts with A and Z swap the letters of W, A and Q.
  string forward = "W";
  string left = "A";
  string up = "E";
  string down = "Q";
  if (gInput.IsLocale("french") && !gInput.IsLocale("canadian"))
  {
    forward = "Z";
    left = "Q";
    down = "A";
  }
  gInput.AddBinding("Move Forward", forward);
  gInput.AddBinding("Move Backward", "S");
  gInput.AddBinding("Move Left", left);
  gInput.AddBinding("Move Right", "D");
  gInput.AddBinding("Move Up", up);
  gInput.AddBinding("Move Down", down);
  gInput.AddBinding("Jump", "VK_SPACE");
  gInput.AddBinding("Sprint", "VK_SHIFT");
  gInput.AddBinding("Sprint Forward", "VK_XBUTTON2");
  gInput.AddBinding("Flight Mode", "VK_CONTROL+F");

  // The edit modes' tools, before the weapon on the same buttons: while a mode is on, its tools
  // take the buttons and the wheel. The stretch, the size, the distance, the shape and the pick.
  gInput.AddBinding("Alternate Click", "VK_SHIFT+VK_RBUTTON");
  gInput.AddBinding("Control Click", "VK_CONTROL+VK_LBUTTON");
  gInput.AddBinding("Remove Material", "VK_LBUTTON");
  gInput.AddBinding("Add Material", "VK_RBUTTON");
  gInput.AddBinding("Decrease Edit Distance", "VK_CONTROL+VK_SCROLLWHEELDOWN");
  gInput.AddBinding("Increase Edit Distance", "VK_CONTROL+VK_SCROLLWHEELUP");
  gInput.AddBinding("Next Material", "VK_SCROLLWHEELDOWN");
  gInput.AddBinding("Previous Material", "VK_SCROLLWHEELUP");
  gInput.AddBinding("Decrease Edit Size", "VK_OEM_MINUS");
  gInput.AddBinding("Increase Edit Size", "VK_OEM_PLUS");
  gInput.AddBinding("Change Edit Type", "Y");
  gInput.AddBinding("Change Edit Collision Type", "U");

  // Weapons and tools.
  gInput.AddBinding("Attack", "VK_LBUTTON");
  gInput.AddBinding("Aim Sights", "VK_RBUTTON");
  gInput.AddBinding("Reload", "R");
  gInput.AddBinding("Weapon", "VK_XBUTTON1");
  gInput.AddBinding("Next Weapon", "VK_OEM_6");
  gInput.AddBinding("Previous Weapon", "VK_OEM_4");
  gInput.AddBinding("Next Ammo", "VK_OEM_PERIOD");
  gInput.AddBinding("Previous Ammo", "VK_OEM_COMMA");
  gInput.AddBinding("Interact 1", "VK_CONTROL+1");
  gInput.AddBinding("Interact 2", "VK_CONTROL+2");
  gInput.AddBinding("Interact 3", "VK_CONTROL+3");
  for (int digit = 0; digit <= 9; ++digit)
    gInput.AddBinding("Hotkey " + digit, "" + digit);
  gInput.AddBinding("Edit Mode", "T");
  gInput.AddBinding("Building Edit Mode", "B");
  gInput.AddBinding("Wiring Mode", "N");
  gInput.AddBinding("Object Rotate", "VK_CONTROL+VK_MBUTTON");
  gInput.AddBinding("Object Place", "VK_MBUTTON");
  gInput.AddBinding("Middle Click", "VK_MBUTTON");
  // The grapple line: reel in, shorten and let out the held line, let go.
  gInput.AddBinding("Grapple Retract", "V");
  gInput.AddBinding("Grapple Up", "VK_PRIOR");
  gInput.AddBinding("Grapple Down", "VK_NEXT");
  gInput.AddBinding("Grapple Detatch", "H");

  // The world around.
  gInput.AddBinding("Interact", "F");
  gInput.AddBinding("Interact Menu", "G");
  gInput.AddBinding("Scan Object", "X");
  gInput.AddBinding("Power Scan Object", "VK_CONTROL+X");
  gInput.AddBinding("Toggle Flashlight", "L");
  gInput.AddBinding("Beacon", "VK_CONTROL+B");
  gInput.AddBinding("Exit Game", "VK_F10");

  // Debug keys on the numeric keypad: values of the selected slot, its step and the slot.
  for (int digit = 0; digit <= 9; ++digit)
    gInput.AddBinding("DebugKey" + digit, "VK_NUMPAD" + digit);
  gInput.AddBinding("DebugKeyPlus", "VK_ADD");
  gInput.AddBinding("DebugKeyMinus", "VK_SUBTRACT");
  gInput.AddBinding("DebugKeyMultiply", "VK_MULTIPLY");
  gInput.AddBinding("DebugKeyDivide", "VK_DIVIDE");
  gInput.AddBinding("DebugKeyDecimal", "VK_DECIMAL");
  return 0;
}
