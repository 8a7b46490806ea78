#pragma once
// Fuzz target: the world save, its container and its sections, loaded by the server's save state
// into the managers that own the sections (object-ID table, world map, voxel tree, cube tree,
// script records, game rules). Byte 0 of an input chooses what the rest is:
//   0 the save file as stored (zlib stream and all);
//   1 the image up to the world map's region noise (version, object-ID table, the map's sizes
//     and images): the harness adds the rest of its sample world's image;
//   2 the image after the region noise (the map's regions and every later section): the
//     harness puts the start of its sample world's image in front.
// The region noise alone is 256 KiB of any save, of which mutations would learn nothing. Images
// are stored uncompressed in the file (deflate level 0), which the reader takes as any other
// stream. A save that loads must save and load again; the folder is emptied after each input.

#include "fuzz/FuzzHarness.h"

#include <memory>
#include <string>

class SaveFileHarness
{
public:
  enum Mode
  {
    eStoredFile,
    eLeadingImage,
    eTrailingImage,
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
  // The sample world's image, and where its region noise starts and ends.
  FuzzInput mImage;
  size_t mNoiseStart = 0;
  size_t mNoiseEnd = 0;
};
