#pragma once
// A sound source that follows a world object ("SoundObject" for scripts): a channel, the owner
// and an offset. Only an owner that is a world object gives it a place: the object's position
// and speed, when it starts and every frame while the sound manager tracks it (from its first
// play until Stop or its end). An owner of another kind, or none, plays nothing. The offset is
// kept for scripts and not applied to the place.
//
// Scripts create and count it; destroying it stops its voice and lets go of the owner. Main
// thread only.

#include "Client/Sound/SoundChannel.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Script/ScriptRef.h"
#include "Shared/World/ObjectRef.h"

#include <angelscript.h>

class SoundFile;

class SoundObject : public ScriptRef
{
public:
  SoundObject() = default;
  ~SoundObject() override;

  // Start the definition at the owner once (or looping) and track the object; without a world
  // object as owner nothing plays. Each releases the script's handle to the definition; 0.
  int PlaySound(SoundFile* sound, bool paused);
  int PlaySoundLoop(SoundFile* sound, bool paused);
  // Stops the voice and leaves the tracked list.
  void Stop();
  void SetLoopCount(int count);
  // The frame's step: the voice moves to the owner; a voice that is gone turns the channel
  // invalid, other failures are logged.
  void UpdatePosition();

  // "SoundObject" with its properties and methods; after "SoundFile", "SoundChannel" and
  // "ObjectRef" exist. The first negative registration result, else 0.
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);

  SoundChannel mChannel;
  ObjectRef mOwner;
  Fpt3 mOffset;

private:
  // Where the owner is and how it moves; false when the owner is no world object.
  bool OwnerMotion(Fpt3& position, Fpt3& velocity) const;
  // Plays through the channel operation at the owner, then tracks.
  template <class Start>
  int PlayAtOwner(SoundFile* sound, Start&& start);
};
