#pragma once
// Fuzz target: the world save, its container and its sections, loaded by the server's save state
// into the managers that own the sections (object-ID table, world map, voxel tree, cube tree,
// script records, game rules). Byte 0 of an input chooses what the rest is:
//   0 the save file as stored (zlib stream and all);
//   1 the inflated image: version and every section;
//   2 the sections after the world map: the harness puts the version, object-ID table and
//     world map of its sample world in front, so mutations reach the later sections.
// Images are stored uncompressed in the file (deflate level 0), which the reader takes as any
// other stream. A save that loads must save and load again; the folder is emptied after each
// input.

#include "fuzz/FuzzHarness.h"

#include <memory>
#include <string>

class SaveFileHarness
{
public:
  enum Mode
  {
    eStoredFile,
    eImage,
    eLaterSections,
    eModeCount,
  };

  // folder: writable, ends in "/"; the program folder of the save.
  explicit SaveFileHarness(const std::string& folder);
  ~SaveFileHarness();
  SaveFileHarness(const SaveFileHarness&) = delete;
  SaveFileHarness& operator=(const SaveFileHarness&) = delete;

  static std::vector<FuzzInput> Samples();
  FuzzResult Feed(const uint8_t* data, size_t size);

  // The managers that own the sections, plugged into a save state.
  struct World;

private:

  std::string mFolder;
  std::unique_ptr<World> mWorld;
  // Version, object-ID table and world map of the sample world: what mode 2 puts in front.
  FuzzInput mLeadingSections;
};
