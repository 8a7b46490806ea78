#pragma once
// The world save: one zlib stream (level 5) holding int32 version 68 and ten sections back to
// back, without tags or lengths, in this fixed order. Each section is written and read by the
// manager that owns it, plugged in through SetSection; a section nobody has plugged in yet
// writes and reads nothing. The object-ID table (section 1) is the save's own.
//
// Saves of the earlier layout (version 68 without the users, objects, wiring and spawn-point
// sections) are told apart by the world-map section starting right after the object-ID table;
// they load without those sections, with a log line.
//
// Files, from the base name B (the save path without ".dat"): B.dat the current save, B.new the
// save being written, B.old the previous one. A save goes to B.new (flushed to the disk), the
// current B.dat is kept as B.old, and B.new is renamed over B.dat, so B.dat always holds a whole
// save. A B.new found at the start is a whole save that was stopped before its renames: it is the
// newest world, loads first and takes its place (or is moved aside, with the reason, when it does
// not load). A save refused on load (damaged, too old, from a future version) is moved aside under a
// name of its own, which no later save overwrites or rotates away. When B.dat is refused, B.old
// is loaded in its place; a new world is made only when no copy loads.
//
// The copy that loaded is never rotated away while the server runs: once it is B.old, later
// saves only replace B.dat. So B.old holds the world as it was when the server last started from
// a save, a copy known to load, until the next start loads B.dat.
//
// The autosave captures the world in one frame and then compresses at most 16 KiB of output per
// frame; the full save (after a new world, at shutdown) does everything at once and drops a
// running autosave.
//
// One global instance. Engine thread only; LoadServer and Calc run under the engine lock, Save
// takes it itself while it serialises (the lock is re-entrant).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Server/Save/ObjectIDSystem.h"
#include "Server/Save/SaveTranslation.h"
#include "Shared/Foundation/PacketData.h"

class ItemNameSource;
struct z_stream_s;

class SaveState
{
public:
  static constexpr int32_t kVersion = 68;
  static constexpr int32_t kOldestVersion = 67;
  static constexpr int kCompressionLevel = 5;
  static constexpr uint32_t kAutosaveWindow = 16384;
  // The largest save image written or read; an image that would be larger is not saved.
  static constexpr uint32_t kMaxImageSize = 1u << 30;
  // Room in a save image for what does not grow with the map (users, objects, wires, scripts).
  static constexpr uint64_t kUnmappedSectionsSize = uint64_t(256) << 20;

  enum Section
  {
    eObjectIDSection,
    eUsersSection,
    eWorldMapSection,
    eVoxelSection,
    eObjectSection,
    eWiringSection,
    eCubeSection,
    eSpawnPointSection,
    eScriptSection,
    eGameRulesSection,
    eSectionCount,
  };

  // One section's pair of operations on the save's byte stream. Read gets the save's version and
  // returns 0, or a negative value when the section is damaged; a section that leaves the buffer
  // bad counts as damaged too.
  struct SaveSection
  {
    std::function<void(PacketData&)> mWrite;
    std::function<int(PacketData&, int32_t version)> mRead;
    // Whether this section starts at the buffer's position, without reading (world map only).
    std::function<bool(const PacketData&, int32_t version)> mStartsHere = nullptr;
  };

  enum LoadResult
  {
    eLoaded = 0,
    eNewWorld = -1,     // nothing loaded: generate a new world
    eCannotMoveAside = -2, // a refused save could not be moved out of the way: do not start
  };

  SaveState();
  ~SaveState();
  SaveState(const SaveState&) = delete;
  SaveState& operator=(const SaveState&) = delete;

  // Sets the save path: "data\private\Default Map.dat" below programFolder, or in single-player
  // mode "data\private\" + "Save Name" of "Single Player Settings.cfg" (and "New Game"). 0, or -1
  // with a log line when that name leaves the data\private folder.
  int Initialize(const std::string& programFolder, bool singlePlayer);
  // The names the object-ID table reads and writes; null means the running content managers.
  void SetItemNames(const ItemNameSource* names) { mItemNames = names; }
  // The engine lock that Save takes while it serialises; none when null.
  void SetEngineLock(std::recursive_mutex* lock) { mEngineLock = lock; }
  void SetSection(Section section, SaveSection operations) { mSections[section] = std::move(operations); }
  // The map's size in world units ("Map Size X", "Y", "Z" of the map settings): a save that
  // inflates to more than a world of that size can hold (ImageLimitFor) is refused, with a log
  // line naming the limit, before it is inflated whole. Without it the limit is kMaxImageSize.
  void SetMapSize(const int32_t (&size)[3]);
  // Every chunk of the map's outer bounds with the largest record, and kUnmappedSectionsSize;
  // at most kMaxImageSize.
  static uint64_t ImageLimitFor(const int32_t (&size)[3]);
  uint64_t GetImageLimit() const { return mImageLimit; }

  // Loads the save into the plugged-in sections, B.old when B.dat is refused; see LoadResult.
  // First removes the temporary files that earlier saves killed while writing left behind.
  int LoadServer();
  // The complete synchronous save. 0, or -1 with a log line when the world was not saved.
  int Save();
  // Per frame with the frame's unclamped elapsed seconds: starts and advances the autosave.
  void Calc(float dt);

  // Fills the raw image with the version and the sections.
  void Serialize();
  enum InflateResult
  {
    eInflated = 0,
    eUnreadable = -1, // the file cannot be opened or read
    eDamaged = -2,    // the stream is damaged or truncated
    eTooLarge = -3,   // the stream inflates past the limit
  };
  // Reads and inflates a save file into the image (position untouched), reusing the image's
  // room and writing over the bytes it held; afterwards it holds exactly the bytes inflated
  // (none after a failure). A stream larger than the room a save of its file's size needs is
  // measured first, keeping only a small window, so one that inflates past `limit` is refused
  // without the memory or the time to hold it. See InflateResult. The general pool's thread (the
  // image takes its storage there).
  static int InflateFile(const std::string& path, PacketData& image, uint64_t limit = kMaxImageSize);

  const std::string& Path() const { return mPath; }
  const std::string& CurrentFile() const { return mFile; }
  bool IsAutosaveRunning() const { return mAutosaveRunning; }
  const ObjectIDSystem& ObjectIDs() const { return mObjectIDs; }
  // How the loaded save's item and recipe ids map to the running content.
  SaveTranslation Translation() const;

private:
  void SoftSave();
  bool DeflateStep();
  void EndAutosave();
  int WriteSave();
  // The renames that end a save: B.dat kept as B.old (see above), B.new renamed over B.dat.
  int PutNewInPlace();
  // Loads one copy (B.dat or B.old, `shown` as the log names it) into the sections through the
  // image room the saves use. 0, or -1 with the reason logged.
  int LoadCopy(const std::string& file, const std::string& shown);
  // Loads a finished B.new and puts it in place: eLoaded, eCannotMoveAside, or eNewWorld when
  // nothing loaded and B.dat is next.
  int LoadFinishedNew();
  // The save path with another extension (".new", ".old"), as the log names it.
  std::string ShownName(const char* extension) const;
  int LoadImage(const std::string& file, const std::string& shown, PacketData& image);
  int ReadSections(PacketData& image, int32_t version, const std::string& shown);
  bool IsEarlierLayout(const PacketData& image, int32_t version) const;
  // Moves a refused copy out of the way under a name no save uses. 0, or -1 with a log line.
  int MoveAside(const std::string& file, const std::string& shown);
  void RemoveUnfinishedSaves();
  int KeepPrevious();
  const ItemNameSource& ItemNames() const;

  std::string mPath; // as the settings give it, relative to the program folder
  std::string mFile; // the current save B.dat, resolved below the program folder
  std::string mBase; // B, resolved
  // Where the copy that loaded at start-up is now; B.dat moves to B.old at the next save.
  enum LoadedCopy
  {
    eNoCopyLoaded,
    eCurrentCopyLoaded,
    ePreviousCopyLoaded,
  };
  LoadedCopy mLoadedCopy = eNoCopyLoaded;
  bool mNewGame = false;
  float mAutosaveTimer = 0.0f;
  ObjectIDSystem mObjectIDs;
  bool mAutosaveRunning = false;
  PacketData mRaw;
  std::vector<uint8_t> mCompressed;
  std::unique_ptr<z_stream_s> mStream;
  std::array<SaveSection, eSectionCount> mSections;
  const ItemNameSource* mItemNames = nullptr;
  uint64_t mImageLimit = kMaxImageSize;
  std::string mMapText; // the map size the limit follows, for the log; empty without one
  std::unique_ptr<ItemNameSource> mContentNames;
  std::recursive_mutex* mEngineLock = nullptr;
};

extern SaveState* gSaveState;
