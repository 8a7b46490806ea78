#pragma once
// The client's dynamic lights: the enabled lights, the listeners that file each enabled or moved
// light into the light lists of their cells, and the constant buffers through which the renderers
// hand lights to the pixel shaders:
// - the lighting globals (ambient, sun and sky colours, fog factor, sun direction, light count,
//   camera position), pixel constant slot 0;
// - the up to 16 lights nearest to what is drawn, pixel constant slot 8;
// - the table of every enabled light (at most 1024), filled once a frame, which the instanced
//   model renderer binds to slot 8 instead and addresses by each light's table index;
// - a 16-byte material record for the model renderer.
// The sky writes the sun, ambient and sky colours and the sun direction; the shadow maps set the
// light view and projection for their passes.
//
// One global instance (gLightManager), created at start-up after the object manager; the frame
// calls Update once and ResetFrame after presenting. Main thread only.

#include "Client/Lights/LightRecords.h"
#include "Client/Render/ConstantBuffer.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Network/Callback.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class Light;
class LightList;
class ObjectRef;

class LightManager
{
public:
  static constexpr uint32_t kNearestCount = 16;
  static constexpr uint32_t kTableSize = 1024;
  static constexpr uint32_t kGlobalsSlot = 0;
  static constexpr uint32_t kLightsSlot = 8;
  static constexpr uint32_t kMaterialSlot = 4;

  // Told of each light the manager adds and of each light that moved far enough: files the light
  // into the light lists of the structure's cells that it reaches.
  using Listener = Callback<void(Light& light)>;
  // The placement of the world object a light's owner names, or null when it names none.
  using OwnerPlacementFinder = Callback<const Matrix*(const ObjectRef& owner)>;
  // The light list of the object-octree cell that holds a position.
  using CellLightsFinder = Callback<const LightList*(Fpt3 position)>;

  LightManager();
  ~LightManager();
  LightManager(const LightManager&) = delete;
  LightManager& operator=(const LightManager&) = delete;

  // The four constant buffers. 0 or the first negative creation result.
  int Initialize();
  // Frees the buffers and forgets the lights and listeners (the lights themselves live on).
  void Release();

  // Listeners are called in the order they were added.
  void AddListener(Listener listener) { mListeners.push_back(listener); }
  void CallListeners(Light& light);
  // Lists the light and calls every listener with it.
  void AddLight(Light& light);
  // Takes the light off the list (the last entry moves into its place) and out of every light list.
  void RemoveLight(Light& light);

  // Once a frame: each enabled light follows its owner and takes the next slot of the light
  // table, which is uploaded whole. Lights past the table's 1024 slots get index -1 (logged once).
  void Update();
  // After presenting: the table is empty and every light's index is -1 again.
  void ResetFrame();

  // Writes the list's lights into the nearest-lights block (all of them, in list order, below 16;
  // else the 16 nearest to the position, nearest first), uploads it and binds it to slot 8, then
  // the globals: UploadGlobals, or with a caller's record its ambient, sun colour, sun direction
  // and camera under the manager's sky colour, fog factor and count. A failed upload keeps the buffer's old contents.
  void UploadLights(const LightList& list, Fpt3 position, const LightGlobals* globals = nullptr);
  // UploadLights with the light list of the object-octree cell that holds the position (none
  // without a cell finder: no lights).
  void SetLightsAt(Fpt3 position);
  // Fills, uploads and binds the globals with `count` valid nearest lights.
  void UploadGlobals(int32_t count);
  // A model mesh's two material values, in the order its file stores them, into the material
  // record, uploaded and bound to pixel slot 4.
  void UploadMaterial(float first, float second);
  // Binds the frame's light table to pixel slot 8, for draws that address lights by table index.
  void BindTable();

  // The CPU side of UploadLights: the records written and their count.
  int32_t FillNearest(const LightList& list, Fpt3 position);
  // The CPU side of UploadGlobals.
  void FillGlobals(int32_t count);

  const Matrix* OwnerPlacement(const ObjectRef& owner) const;

  const std::vector<Light*>& EnabledLights() const { return mEnabledLights; }
  int32_t TableCount() const { return mTableCount; }
  const LightRecord& TableRecord(uint32_t index) const { return mTable[index]; }
  const LightRecord& NearestRecord(uint32_t index) const { return mNearest[index]; }
  const LightGlobals& Globals() const { return mGlobals; }

  OwnerPlacementFinder mOwnerPlacement;
  CellLightsFinder mCellLights;
  Matrix mLightView;
  Matrix mLightProjection;
  Fpt3 mSunColour{1.0f, 1.0f, 1.0f};
  Fpt3 mSunDirection{-1.0f, 1.0f, 1.0f};
  Fpt3 mAmbientColour{0.2f, 0.2f, 0.2f};
  Fpt3 mSkyColour{0.0f, 0.0f, 0.0f};

private:
  // Uploads the bytes to the buffer and binds it to the pixel stage's slot; nothing before
  // Initialize. A failed upload is not bound over the old contents.
  static void UploadAndBind(GfxBuffer* buffer, const void* data, size_t bytes, uint32_t slot);

  std::vector<Listener> mListeners;
  // The CPU copies, usable without a device, and their constant buffers.
  LightGlobals mGlobals;
  LightMaterial mMaterial;
  std::array<LightRecord, kNearestCount> mNearest;
  std::vector<LightRecord> mTable;
  GfxPtr<GfxBuffer> mGlobalsBuffer;
  GfxPtr<GfxBuffer> mMaterialBuffer;
  GfxPtr<GfxBuffer> mNearestBuffer;
  GfxPtr<GfxBuffer> mTableBuffer;
  int32_t mTableCount = 0;
  bool mTableFullLogged = false;
  std::vector<Light*> mEnabledLights;
  // The nearest-lights sort's scratch: (squared distance, light).
  std::vector<std::pair<float, Light*>> mByDistance;
};

// The light manager; null before start-up creates it and after shutdown.
extern LightManager* gLightManager;
