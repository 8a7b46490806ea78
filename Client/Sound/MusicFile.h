#pragma once
// One music track that scripts declare ("MusicFile"): the file's content name and the volume it
// plays at. The music manager's lists hold copies. Main thread only.

#include "Shared/Script/ScriptRef.h"

#include <string>

class MusicFile : public ScriptRef
{
public:
  MusicFile() = default;
  MusicFile(const MusicFile&) = default;
  MusicFile& operator=(const MusicFile&) = default;

  std::string mFilename;
  float mVolume = 1.0f;
};
