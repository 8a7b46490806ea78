#pragma once
// Short texts the server places in the world (amounts and remarks over objects): each one is
// thrown upwards from where it was placed with a little random jitter, falls back under gravity
// against a light drag, fades from 1.5 s and is gone after 2 s. Every frame all of them are
// projected through the camera into one text object in the floating font; the frame draws it
// before the crosshair and the GUI. Labels behind the camera are not drawn but still age.
//
// A text whose position or velocity is not finite is dropped with a log line, and so is any text
// beyond kMaxLabels alive at once: a flood of texts costs a bounded frame.
//
// One global instance (gFloatingText), created at start-up, updated every frame in and out of a
// game. Main thread only.

#include "Client/Gui/TextObject.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/RepeatedFailureLog.h"

#include <string>
#include <vector>

class Matrix;
class ObjectManager;

namespace UserMessages
{
struct FloatingTextPacket;
}

// One floating text.
struct FloatingLabel
{
  Fpt3 mPosition;
  Fpt3 mVelocity; // units a second
  float mAge = 0.0f; // seconds
  std::string mText; // may hold colour codes
};

class FloatingText
{
public:
  static constexpr float kLifetime = 2.0f; // seconds
  static constexpr float kRiseSpeed = 5.0f; // added upwards to every label's velocity
  static constexpr float kJitter = 5.0f; // each axis gets a random share of this, centred on 0
  static constexpr float kGravity = 10.0f;
  static constexpr float kDrag = 0.00001f;
  static constexpr size_t kMaxLabels = 1024;
  // The GUI space's centre: projected labels are placed around it.
  static constexpr float kHalfWidth = 960.0f;
  static constexpr float kHalfHeight = 540.0f;

  // An empty list and a text object in the floating font (when the fonts are loaded).
  FloatingText();
  ~FloatingText();
  FloatingText(const FloatingText&) = delete;
  FloatingText& operator=(const FloatingText&) = delete;

  // Takes the object manager's floating texts (the server's 11/3) from now on.
  void ListenTo(ObjectManager& objects);
  void Receive(const UserMessages::FloatingTextPacket& text);
  // A new label at the position, with the velocity plus the rise and the jitter.
  void Add(const std::string& text, Fpt3 position, Fpt3 velocity);
  // Ages, moves and removes the labels, then writes the living ones in front of the camera into
  // the text object, projected through the view and the projection's upper 3 x 3 part.
  void Update(float dt, const Matrix& view, const Matrix& projection);
  void Render();

  // The alpha of a label of that age: full until 1.5 s, then a linear fade to 0 at 2 s.
  static float Alpha(float age);

  const std::vector<FloatingLabel>& Labels() const { return mLabels; }
  TextObject& Text() { return mText; }

private:
  // Ages and moves the label; false once it is older than its lifetime.
  static bool Step(FloatingLabel& label, float dt);
  void Draw(const FloatingLabel& label, const Matrix& view, const Matrix& projection);
  void Refuse(RepeatedFailureLog& log, const char* reason);

  std::vector<FloatingLabel> mLabels;
  TextObject mText;
  // Refusals of bad input and of floods, each logged at once and then at most every 10 s.
  RepeatedFailureLog mBadInput{std::chrono::seconds(10)};
  RepeatedFailureLog mFlood{std::chrono::seconds(10)};
};

// The floating texts; null before start-up creates them and after shutdown.
extern FloatingText* gFloatingText;
