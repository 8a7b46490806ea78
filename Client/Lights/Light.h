#pragma once
// A dynamic point or spot light ("Light" for scripts): flashlights, lights of particle systems
// and lights that scripts make. A light starts disabled; Enable hands it to the light manager,
// whose listeners put it into the light lists of the cells it reaches; a light that moved more
// than kRelinkDistance along an axis is registered again. It may follow a world object: its
// position is then the object's placement applied to the offset.
//
// A light whose position or reach is not a finite number is never registered: Enable refuses
// it with a log line, and one that turns so later drops out of every list.
//
// Owned by its creator (scripts count references); the manager only lists it. Main thread only.

#include "Client/Lights/LightRecords.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Script/ScriptRef.h"
#include "Shared/World/ObjectRef.h"

#include <angelscript.h>

#include <cstdint>
#include <vector>

class LightList;

class Light : public ScriptRef
{
public:
  enum LightType : int32_t
  {
    ePointLight = 0,
    eSpotLight = 1,
  };

  static constexpr float kDefaultDistance = 100.0f;
  static constexpr float kDefaultAttenuation = 0.01f;
  // A light that moved farther than this along any axis since its last registration is
  // registered again.
  static constexpr float kRelinkDistance = 10.0f;

  Light() = default;
  // Disables the light, lets go of the owner and leaves every list.
  ~Light() override;

  // Sets the reach and attenuation and the attenuation at that reach. The lists keep the old reach
  // until the light is registered again.
  void SetDistance(float distance, float attenuation);
  // Adds the light to the manager once; nothing when it is already enabled or not finite.
  void Enable();
  // Takes the light out of the manager (while there is one); nothing when disabled.
  void Disable();
  // The frame's step: follows the owner, then registers the light again when it moved far enough.
  void Update();
  // Leaves every light list that holds it.
  void DetachFromObjects();

  // Whether position and reach are finite numbers.
  bool IsFinite() const;
  bool IsEnabled() const { return mEnabled; }
  // The form the shaders read.
  LightRecord Record() const;
  // The lists that hold this light.
  const std::vector<LightList*>& HoldingLists() const { return mHoldingLists; }

  // "Light" as a counted reference type with its factory; after "ObjectRef" exists.
  static int RegisterRefType(AngelScript::asIScriptEngine* engine);
  // LightType, the properties and the methods of "Light"; after RegisterRefType and "Fpt3".
  static int RegisterScriptType(AngelScript::asIScriptEngine* engine);

  LightType mLightType = ePointLight;
  ObjectRef mOwner;
  Fpt3 mOffset;
  Fpt3 mPosition;
  Fpt3 mDirection;
  float mIntensity[3] = {1.0f, 1.0f, 1.0f}; // scripts see the red component as mIntensity
  float mDistance = kDefaultDistance;
  float mAttinuation = kDefaultAttenuation;
  float mAttenuationMin = 1.0f / (kDefaultDistance * kDefaultDistance * kDefaultAttenuation + 1.0f);
  float mAmbientDistance = 10.0f;
  // The light's slot in the frame's light table; -1 outside a frame or when the table is full.
  int32_t mTableIndex = -1;
  Fpt3 mRegisteredPosition;

private:
  friend class LightList;
  // Puts the light into the lists around its position again.
  void Register();

  std::vector<LightList*> mHoldingLists;
  bool mEnabled = false;
};
