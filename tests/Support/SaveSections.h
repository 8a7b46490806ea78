#pragma once
// The ten sections of a world save file, located by reading the save with the server's own
// section readers into managers without content: records of content they do not know are
// skipped by their stored length (the script records by theirs, with a warning each that no
// script loads them), so each reader ends where the next section starts. The game rules are a
// fixed-size record at the end, which the whole image must end with.

#include "Server/Cubes/CubeOctTree.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Power/WiringManager.h"
#include "Server/Save/ItemNameSource.h"
#include "Server/Save/ObjectIDSystem.h"
#include "Server/Save/SaveState.h"
#include "Server/Save/SaveTranslation.h"
#include "Server/Scripting/ServerScriptManager.h"
#include "Server/Users/UserManager.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/SettingsFile.h"

#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

class SaveSections
{
public:
  // Reads and splits the file; IsRead tells whether every section was found.
  explicit SaveSections(const std::string& file)
  {
    mRead = SaveState::InflateFile(file, mImage) == SaveState::eInflated && Locate();
  }
  bool IsRead() const { return mRead; }
  int32_t Version() const { return mVersion; }
  std::vector<uint8_t> Bytes(SaveState::Section section) const
  {
    auto [start, end] = mBounds[section];
    return std::vector<uint8_t>(mImage.mData.begin() + start, mImage.mData.begin() + end);
  }

  // The sections' names, in the save's order.
  static constexpr std::array<const char*, SaveState::eSectionCount> kNames = {
    "object ids", "users", "world map", "terrain", "objects", "wiring", "cubes", "spawn points", "script records",
    "game rules"};

private:
  // An item-name source without content: the object-ID table is read as it stands.
  class NoContent : public ItemNameSource
  {
  public:
    std::vector<std::string> GetNames(int32_t) const override { return {}; }
    std::vector<std::string> GetRecipeNames() const override { return {}; }
  };

  bool Locate()
  {
    mVersion = mImage.GetInt();
    const int32_t version = mVersion;
    NoContent noContent;
    ObjectIDSystem itemIds;
    SettingsFile settings;
    UserManager users(settings, "", false);
    WorldMap map;
    ServerVoxelOctTree voxels;
    ObjectManager objects;
    WiringManager wiring(objects);
    CubeOctTree cubes;
    ServerScriptManager scripts(nullptr);
    GameRules rules;
    const std::function<int(PacketData&)> readers[] = {
      [&](PacketData& save) { return itemIds.Read(save, noContent); },
      [&](PacketData& save) { return users.LoadUsers(save, SaveTranslation()); },
      [&](PacketData& save) { return map.Read(save, version); },
      [&](PacketData& save) { return voxels.LoadOcttree(save); },
      [&](PacketData& save) { return objects.LoadObjects(save, SaveTranslation()); },
      [&](PacketData& save) { return wiring.Load(save); },
      [&](PacketData& save) { return cubes.Read(save); },
      [&](PacketData& save) { return users.LoadSpawnPoints(save); },
      [&](PacketData& save) { return scripts.LoadRecords(save); },
      [&](PacketData& save) { return rules.Read(save, version); },
    };
    static_assert(std::size(readers) == SaveState::eSectionCount);
    for (size_t section = 0; section < std::size(readers); ++section)
    {
      uint32_t start = mImage.mPosition;
      if (readers[section](mImage) < 0 || mImage.IsBad())
        return false;
      mBounds[section] = {start, mImage.mPosition};
    }
    return mImage.mPosition == mImage.Size();
  }

  PacketData mImage;
  int32_t mVersion = 0;
  std::array<std::pair<uint32_t, uint32_t>, SaveState::eSectionCount> mBounds{};
  bool mRead = false;
};
