/*
 * Places a voice at a world object and keeps it there. Both play calls go through one helper that
 * reads the owner's position and speed, starts the channel and enters the object in the sound
 * manager's tracked list; UpdatePosition later repeats the same owner lookup for the running
 * voice. Stop undoes both halves, the voice and the list entry, and the destructor relies on it.
 */
#include "Client/Sound/SoundObject.h"

#include "Client/Objects/Object.h"
#include "Client/Sound/SoundFile.h"
#include "Client/Sound/SoundManager.h"
#include "Shared/Script/RegisterProperties.h"

using namespace AngelScript;

SoundObject::~SoundObject()
{
  // The manager was handed a bare pointer to this object, so the entry must go before the memory
  // does.
  Stop();
  mOwner.Clear();
}

bool SoundObject::OwnerMotion(Fpt3& position, Fpt3& velocity) const
{
  const Object* owner = mOwner.Get<Object>(ObjectRef::eObject);
  if (owner == nullptr)
    return false;
  position = owner->Position();
  velocity = owner->mSpeed;
  return true;
}

template <class Start>
int SoundObject::PlayAtOwner(SoundFile* sound, Start&& start)
{
  // The channel operation comes in as a callable, so the release below runs whether or not
  // anything was played.
  Fpt3 position;
  Fpt3 velocity;
  if (OwnerMotion(position, velocity) && gSound != nullptr)
  {
    start(position, velocity);
    gSound->TrackSoundObject(this);
  }
  // A script handle passed to a native function carries a reference that the callee must give
  // back. It is dropped only after the start, which still uses the definition.
  if (sound != nullptr)
    sound->Release();
  return 0;
}

int SoundObject::PlaySound(SoundFile* sound, bool paused)
{
  return PlayAtOwner(sound, [&](Fpt3 position, Fpt3 velocity) { mChannel.Play3D(sound, position, velocity, paused); });
}

int SoundObject::PlaySoundLoop(SoundFile* sound, bool paused)
{
  return PlayAtOwner(sound,
                     [&](Fpt3 position, Fpt3 velocity) { mChannel.Play3DLoop(sound, position, velocity, paused); });
}

void SoundObject::Stop()
{
  mChannel.Stop();
  if (gSound != nullptr)
    gSound->UntrackSoundObject(this);
}

void SoundObject::SetLoopCount(int count)
{
  mChannel.SetLoopCount(count);
}

void SoundObject::UpdatePosition()
{
  Fpt3 position;
  Fpt3 velocity;
  if (mChannel.mValidChannel && OwnerMotion(position, velocity))
    mChannel.Set3DAttributes(position, velocity);
}

int SoundObject::RegisterScriptInterface(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += RegisterScriptRefType<SoundObject>(engine, "SoundObject");
  result += RegisterProperties(engine, "SoundObject",
                               {{"SoundChannel mChannel", asOFFSET(SoundObject, mChannel)},
                                {"ObjectRef mOwner", asOFFSET(SoundObject, mOwner)},
                                {"Fpt3 mOffset", asOFFSET(SoundObject, mOffset)}});
  // The default for "paused" exists only in these script declarations; C++ callers must pass it.
  const std::pair<const char*, asSFuncPtr> methods[] = {
    {"int PlaySound(SoundFile @ sound, bool paused = false)", asMETHOD(SoundObject, PlaySound)},
    {"int PlaySoundLoop(SoundFile @ sound, bool paused = false)", asMETHOD(SoundObject, PlaySoundLoop)},
    {"void Stop()", asMETHOD(SoundObject, Stop)},
    {"void SetLoopCount(int)", asMETHOD(SoundObject, SetLoopCount)},
  };
  for (const auto& [declaration, method] : methods)
    result += engine->RegisterObjectMethod("SoundObject", declaration, method, asCALL_THISCALL);
  return result.Get();
}
