#pragma once
// The interface toolkit without a window (Support/HeadlessInterface.h: pointer units are pixels,
// the fixture font's glyphs advance 10 units and its lines are 20) with actions that fire as the
// input manager fires them: the tree sees them first.

#include "Client/Render/SpriteBatch.h"
#include "Support/HeadlessInterface.h"
#include "Support/LogCapture.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class GuiFixture : public testing::Test, public HeadlessInterface
{
protected:
  InputAction& Action(const std::string& name) { return mInput.GetAction(name); }
  // Fires the action with the pointer at (x, y).
  bool Fire(const std::string& name, int state, float x, float y)
  {
    mInput.mCursorX = x;
    mInput.mCursorY = y;
    return Action(name).Fire(state);
  }
  bool Fire(const std::string& name, int state) { return Action(name).Fire(state); }
  // A press, a frame's hold and a release of the action at one point.
  void Click(const std::string& name, float x, float y)
  {
    Fire(name, eInputPress, x, y);
    Fire(name, eInputHeld, x, y);
    Fire(name, eInputRelease, x, y);
  }

  LogCapture mLog;
};

// An element that records what reaches it and answers as told.
class Probe : public GuiBase
{
public:
  Probe(std::string name, std::vector<std::string>* journal, float x = 0, float y = 0, float w = 0, float h = 0)
      : mName(std::move(name))
      , mJournal(journal)
  {
    mPosition = {x, y};
    mSize = {w, h};
  }
  void GainFocus() override { Note("gain"); }
  void LoseFocus() override { Note("lose"); }
  bool OnMouseAction(GuiVector, InputAction& action, int state) override
  {
    Note(action.Name() + " " + std::to_string(state));
    return mTakesMouse;
  }
  bool OnKeyAction(InputAction& action, int state) override
  {
    if (mTakesKeys)
      Note("key " + action.Name() + " " + std::to_string(state));
    return mTakesKeys;
  }

  bool mTakesMouse = true;
  bool mTakesKeys = false;

private:
  void Note(const std::string& what)
  {
    if (mJournal)
      mJournal->push_back(mName + " " + what);
  }
  std::string mName;
  std::vector<std::string>* mJournal;
};
