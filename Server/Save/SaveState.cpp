#include "Server/Save/SaveState.h"

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/ContentPath.h"
#include "Server/Save/ContentItemNames.h"
#include "Shared/Foundation/Compressor.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/World/VoxelChunk.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

SaveState* gSaveState = nullptr;

namespace
{
constexpr const char* kPrivateFolder = "data\\private\\";
constexpr const char* kDefaultSaveName = "Default Map.dat";
constexpr const char* kSinglePlayerSettings = "Single Player Settings.cfg";
constexpr const char* kExtension = ".dat";
// Room made up front so that serialising a large world does not keep regrowing the buffers.
constexpr size_t kRawReserve = 200000000;
constexpr size_t kCompressedReserve = 7000000;
// A fresh image first makes room for this many times the file's size when a save loads (worlds
// compress to between a third and a tenth of their image; a guess too large costs far less than
// inflating twice).
constexpr size_t kExpectedRatio = 12;
// The window through which a stream too large for its first room is measured.
constexpr size_t kMeasureWindow = size_t(1) << 16;
// The outer bounds of a map reach this many world units beyond its size on every side, and a
// voxel cell spans two units.
constexpr int64_t kOuterMargin = 32;
constexpr int64_t kUnitsPerChunk = 2 * VoxelChunk::kEdge;
// A voxel-section record is the chunk's centre, then its chunk record.
constexpr uint64_t kLargestLeafRecord = 12 + VoxelChunk::kLargestRecordSize;

// No stream of an image of that size is larger: stored blocks add 5 bytes to every 65,535.
uint64_t LargestStream(uint64_t imageSize)
{
  return imageSize + imageSize / 8192 + 64;
}
// The sections saves of the earlier layout lack.
constexpr int kSectionsAddedLater[] = {SaveState::eUsersSection, SaveState::eObjectSection, SaveState::eWiringSection,
                                       SaveState::eSpawnPointSection};

bool EndsWithExtension(const std::string& path)
{
  return path.size() >= 4 && ToLower(std::string_view(path).substr(path.size() - 4)) == kExtension;
}

// "<pid>.<n>", both decimal; the process id is returned.
bool ParseTemporarySuffix(std::string_view suffix, pid_t& writer)
{
  size_t dot = suffix.find('.');
  if (dot == std::string_view::npos)
    return false;
  auto isNumber = [](std::string_view digits) {
    return !digits.empty() && digits.size() <= 18 &&
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  std::string_view pid = suffix.substr(0, dot);
  if (!isNumber(pid) || !isNumber(suffix.substr(dot + 1)))
    return false;
  long long value = std::stoll(std::string(pid));
  if (value <= 0 || value > std::numeric_limits<pid_t>::max())
    return false;
  writer = pid_t(value);
  return true;
}

// The whole file into `bytes`: eUnreadable when it cannot be opened or read, eTooLarge when it is
// larger than the stream of any image within the limit.
int ReadWholeFile(const std::string& path, uint64_t limit, std::unique_ptr<uint8_t[]>& bytes, size_t& length)
{
  length = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  struct stat status{};
  if (!file || ::fstat(::fileno(file.get()), &status) != 0)
    return SaveState::eUnreadable;
  if (uint64_t(status.st_size) > LargestStream(limit))
    return SaveState::eTooLarge;
  bytes = std::make_unique_for_overwrite<uint8_t[]>(size_t(status.st_size));
  // A file cut short while it is read inflates as a truncated stream.
  length = std::fread(bytes.get(), 1, size_t(status.st_size), file.get());
  return std::ferror(file.get()) ? SaveState::eUnreadable : SaveState::eInflated;
}

// The size the stream inflates to, through a small window: eInflated, eDamaged for a damaged or
// truncated stream, eTooLarge as soon as it passes the limit.
int MeasureInflated(const uint8_t* input, size_t length, uint64_t limit, uint64_t& size)
{
  size = 0;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK)
    return SaveState::eDamaged;
  std::vector<uint8_t> window(kMeasureWindow);
  stream.next_in = const_cast<Bytef*>(input);
  stream.avail_in = uInt(length);
  int result = Z_OK;
  while (result == Z_OK && size <= limit)
  {
    stream.next_out = window.data();
    stream.avail_out = uInt(window.size());
    result = inflate(&stream, Z_NO_FLUSH);
    size += window.size() - stream.avail_out;
  }
  inflateEnd(&stream);
  if (size > limit)
    return SaveState::eTooLarge;
  return result == Z_STREAM_END ? SaveState::eInflated : SaveState::eDamaged;
}

std::string TimeStamp()
{
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof(text), "%Y%m%d-%H%M%S", &local);
  return text;
}
} // namespace

SaveState::SaveState() = default;

SaveState::~SaveState()
{
  if (mStream)
    deflateEnd(mStream.get());
}

int SaveState::Initialize(const std::string& programFolder, bool singlePlayer)
{
  std::string name = kDefaultSaveName;
  if (singlePlayer)
  {
    SettingsFile settings;
    if (settings.LoadSettings(programFolder + kSinglePlayerSettings))
    {
      name = settings.GetString("Save Name");
      mNewGame = settings.GetBool("New Game");
    }
  }
  mPath = kPrivateFolder + name;

  std::string privateFolder;
  std::string file;
  ResolveContentPath(programFolder, kPrivateFolder, privateFolder);
  if (name.empty() || ResolveContentPath(privateFolder, name, file) == eContentRefused || file == privateFolder)
  {
    LOG_ERROR("The save name '" + name + "' does not name a file in " + kPrivateFolder);
    return -1;
  }
  // Saves always end in ".dat": B.new and B.old are made from the name without it.
  if (!EndsWithExtension(file))
  {
    file += kExtension;
    mPath += kExtension;
  }
  mFile = file;
  mBase = file.substr(0, file.size() - 4);
  return 0;
}

const ItemNameSource& SaveState::ItemNames() const
{
  if (mItemNames)
    return *mItemNames;
  static const ContentItemNames content;
  return content;
}

int SaveState::LoadServer()
{
  RemoveUnfinishedSaves();
  mLoadedCopy = eNoCopyLoaded;
  if (mNewGame)
    return eNewWorld;
  // The load replaces the world, so an autosave of the world before it must not finish.
  if (mAutosaveRunning)
    EndAutosave();
  std::error_code error;
  if (std::filesystem::is_regular_file(mBase + ".new", error))
  {
    int newest = LoadFinishedNew();
    if (newest != eNewWorld)
      return newest;
  }
  if (!std::filesystem::exists(mFile, error))
  {
    LOG_INFO("Could not open " + mPath);
    return eNewWorld;
  }
  if (LoadCopy(mFile, mPath) == 0)
  {
    LOG_DETAIL("World loaded from " + mPath);
    mLoadedCopy = eCurrentCopyLoaded;
    return eLoaded;
  }
  if (MoveAside(mFile, mPath) < 0)
    return eCannotMoveAside;

  // The previous save is the last good world there may be: it is loaded in place of the refused
  // one and kept as it is.
  std::string previous = mBase + ".old";
  std::string shown = mPath.substr(0, mPath.size() - 4) + ".old";
  if (!std::filesystem::exists(previous, error))
    return eNewWorld;
  LOG_INFO("Loading the previous save " + shown + " in place of the refused one");
  if (LoadCopy(previous, shown) == 0)
  {
    LOG_INFO("World loaded from " + shown + "; it is kept as it is until the server loads a newer save");
    mLoadedCopy = ePreviousCopyLoaded;
    return eLoaded;
  }
  return MoveAside(previous, shown) < 0 ? eCannotMoveAside : eNewWorld;
}

// A save is written whole to B.new (flushed) before it is renamed to B.dat, so a B.new found at
// the start is a finished save that a kill or a failed rename kept from its place: the newest
// world there is. It loads and takes its place, the save's renames done as the save would have;
// one that does not load is moved aside, with the reason in the log, and B.dat loads as usual.
// eLoaded, eCannotMoveAside, or eNewWorld when nothing loaded and B.dat is next.
int SaveState::LoadFinishedNew()
{
  std::string file = mBase + ".new";
  std::string shown = ShownName(".new");
  LOG_INFO(shown + " holds a finished save that was not put in place; it is the newest and loads first");
  if (LoadCopy(file, shown) != 0)
    return MoveAside(file, shown) < 0 ? eCannotMoveAside : eNewWorld;
  if (PutNewInPlace() < 0)
  {
    LOG_WARNING("World loaded from " + shown + "; the next save replaces it");
    return eLoaded;
  }
  LOG_INFO("World loaded from " + shown + ", which is now " + mPath);
  mLoadedCopy = eCurrentCopyLoaded;
  return eLoaded;
}

std::string SaveState::ShownName(const char* extension) const
{
  return mPath.substr(0, mPath.size() - 4) + extension;
}

int SaveState::LoadCopy(const std::string& file, const std::string& shown)
{
  // The image is inflated into the room the saves use, and that room stays for them.
  PacketData image;
  image.mData.swap(mRaw.mData);
  int result = LoadImage(file, shown, image);
  mRaw.mData.swap(image.mData);
  return result;
}

int SaveState::LoadImage(const std::string& file, const std::string& shown, PacketData& image)
{
  int inflated = InflateFile(file, image, mImageLimit);
  if (inflated == eUnreadable)
  {
    LOG_INFO("Could not open " + shown);
    return -1;
  }
  if (inflated == eTooLarge)
  {
    LOG_WARNING(shown + " inflates to more than " + std::to_string(mImageLimit) + " bytes, the most a save of " +
                (mMapText.empty() ? std::string("any map") : "a " + mMapText + "-unit map (Map Settings.cfg)") +
                " can hold; it is refused");
    return -1;
  }
  if (inflated < 0)
  {
    LOG_INFO(shown + " is damaged and can not be opened");
    return -1;
  }
  image.mPosition = 0;
  int32_t version = image.GetInt();
  if (image.IsBad())
  {
    LOG_INFO(shown + " is damaged and can not be opened");
    return -1;
  }
  if (version < kOldestVersion)
  {
    LOG_INFO(shown + " is outdated and can not be opened");
    return -1;
  }
  if (version > kVersion)
  {
    LOG_INFO(shown + " is from future version");
    return -1;
  }
  return ReadSections(image, version, shown);
}

// The whole file is read and inflated in one piece. The image's earlier bytes are written over
// as they are: growing a vector fills the new bytes with zeros first, which for a large save costs
// a noticeable part of the load. The inflated size is not in the file, so the room tried first is
// the image's own (the size of the last save or load) or kExpectedRatio times the file. A stream
// that does not fit is measured through a small window before any more room is made: one that
// passes the limit (a few megabytes of zeros inflate to gigabytes) is refused there, and one
// within it is inflated again into exactly its size. The stream's Adler-32 is checked as it
// inflates.
int SaveState::InflateFile(const std::string& path, PacketData& image, uint64_t limit)
{
  limit = std::min<uint64_t>(limit, kMaxImageSize);
  std::unique_ptr<uint8_t[]> packed;
  size_t length = 0;
  int result = ReadWholeFile(path, limit, packed, length);
  if (result == eInflated)
  {
    image.mData.reserve(kRawReserve);
    size_t room = size_t(std::min<uint64_t>(limit, std::max(length * kExpectedRatio, image.mData.size())));
    int inflated = ZlibInflateWhole(packed.get(), length, image.mData, room, room);
    if (inflated == Z_MEM_ERROR)
    {
      uint64_t size = 0;
      result = MeasureInflated(packed.get(), length, limit, size);
      if (result == eInflated)
        inflated = ZlibInflateWhole(packed.get(), length, image.mData, size_t(size), size_t(size));
    }
    if (result == eInflated && inflated != 0)
      result = eDamaged;
  }
  if (result != eInflated)
    image.mData.clear();
  return result;
}

void SaveState::SetMapSize(const int32_t (&size)[3])
{
  mImageLimit = ImageLimitFor(size);
  mMapText = std::to_string(size[0]) + " x " + std::to_string(size[1]) + " x " + std::to_string(size[2]);
}

uint64_t SaveState::ImageLimitFor(const int32_t (&size)[3])
{
  uint64_t chunks = 1;
  for (int32_t units : size)
    chunks *= uint64_t((std::max<int64_t>(units, 0) + 2 * kOuterMargin) / kUnitsPerChunk + 2);
  return std::min<uint64_t>(kMaxImageSize, chunks * kLargestLeafRecord + kUnmappedSectionsSize);
}

SaveTranslation SaveState::Translation() const
{
  return {&mObjectIDs, [this](uint32_t stored) { return mObjectIDs.TranslateRecipe(stored); }};
}

bool SaveState::IsEarlierLayout(const PacketData& image, int32_t version) const
{
  const SaveSection& worldMap = mSections[eWorldMapSection];
  return worldMap.mStartsHere && worldMap.mStartsHere(image, version);
}

int SaveState::ReadSections(PacketData& image, int32_t version, const std::string& shown)
{
  bool earlierLayout = false;
  for (int section = eObjectIDSection; section < eSectionCount; ++section)
  {
    if (section == eUsersSection && IsEarlierLayout(image, version))
    {
      earlierLayout = true;
      LOG_INFO(shown + " was saved before users, objects, wires and spawn points were kept; it loads without them");
    }
    if (earlierLayout && std::find(std::begin(kSectionsAddedLater), std::end(kSectionsAddedLater), section) !=
                           std::end(kSectionsAddedLater))
      continue;
    int result = 0;
    if (section == eObjectIDSection)
      result = mObjectIDs.Read(image, ItemNames());
    else if (mSections[section].mRead)
      result = mSections[section].mRead(image, version);
    if (result < 0 || image.IsBad())
    {
      LOG_INFO(shown + " is damaged and can not be opened (section " + std::to_string(section + 1) + ")");
      return -1;
    }
  }
  if (image.Remaining() > 0)
    LOG_WARNING(shown + " holds " + std::to_string(image.Remaining()) + " bytes after its last section");
  return 0;
}

// A save killed while it wrote B.new leaves its temporary file "B.new.tmp.<pid>.<n>" behind
// (see WriteFileAtomically). Those of this process (none can be in flight while it loads) and
// of processes that no longer run are removed; anything else is left alone.
void SaveState::RemoveUnfinishedSaves()
{
  std::filesystem::path base(mBase);
  std::string prefix = base.filename().string() + ".new.tmp.";
  std::error_code error;
  std::filesystem::directory_iterator entry(base.parent_path(), error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
  {
    std::string name = entry->path().filename().string();
    pid_t writer = 0;
    std::error_code typeError;
    if (name.compare(0, prefix.size(), prefix) != 0 || !ParseTemporarySuffix(name.substr(prefix.size()), writer) ||
        entry->symlink_status(typeError).type() != std::filesystem::file_type::regular)
      continue;
    if (writer != ::getpid() && (::kill(writer, 0) == 0 || errno != ESRCH))
    {
      LOG_INFO("Kept " + name + ": process " + std::to_string(writer) + " that may be writing it is running");
      continue;
    }
    std::error_code removeError;
    if (std::filesystem::remove(entry->path(), removeError))
      LOG_INFO("Removed " + name + ", left by a save that did not finish");
    else
      LOG_WARNING("Could not remove " + name + ", left by a save that did not finish: " + removeError.message());
  }
}

// The refused file keeps a name that no save writes, so the new world's saves never replace it.
int SaveState::MoveAside(const std::string& file, const std::string& shown)
{
  std::string stamp = TimeStamp();
  std::error_code error;
  for (int attempt = 0; attempt < 1000; ++attempt)
  {
    std::string target = file + ".refused-" + stamp + (attempt ? "-" + std::to_string(attempt) : "");
    if (std::filesystem::exists(target, error))
      continue;
    std::filesystem::rename(file, target, error);
    if (error)
      break;
    LOG_INFO("The refused save was kept as " + target);
    return 0;
  }
  LOG_ERROR("Could not move the refused save " + shown + " out of the way; the server does not start over it");
  return -1;
}

void SaveState::Serialize()
{
  mRaw.mData.clear();
  mRaw.mPosition = 0;
  mRaw.mData.reserve(kRawReserve);
  mCompressed.clear();
  mCompressed.reserve(kCompressedReserve);
  mRaw.AddInt(kVersion);
  ObjectIDSystem::Write(mRaw, ItemNames());
  for (int section = eObjectIDSection + 1; section < eSectionCount; ++section)
    if (mSections[section].mWrite)
      mSections[section].mWrite(mRaw);
}

int SaveState::Save()
{
  {
    std::unique_lock<std::recursive_mutex> lock;
    if (mEngineLock)
      lock = std::unique_lock<std::recursive_mutex>(*mEngineLock);
    if (mAutosaveRunning)
      EndAutosave();
    Serialize();
  }
  if (mRaw.Size() > kMaxImageSize)
  {
    LOG_ERROR("The world is too large to save: " + std::to_string(mRaw.Size()) + " bytes");
    return -1;
  }
  if (ZlibDeflate(mRaw.mData.data(), mRaw.mData.size(), mCompressed, kCompressionLevel) < 0)
  {
    LOG_ERROR("Could not compress the world save");
    return -1;
  }
  return WriteSave();
}

void SaveState::Calc(float dt)
{
  mAutosaveTimer += dt;
  const GameRules& rules = GameRules::Instance();
  if (mAutosaveTimer > 60.0f * rules.mAutosaveFrequency && rules.mAutosaveEnabled)
  {
    mAutosaveTimer = 0.0f;
    SoftSave();
    LOG_DETAIL("World autosave started");
  }
  if (mAutosaveRunning && DeflateStep())
  {
    mAutosaveRunning = false;
    WriteSave();
  }
}

void SaveState::SoftSave()
{
  if (mAutosaveRunning)
    return;
  Serialize();
  if (mRaw.Size() > kMaxImageSize)
  {
    LOG_ERROR("The world is too large to save: " + std::to_string(mRaw.Size()) + " bytes");
    return;
  }
  mStream = std::make_unique<z_stream>();
  if (deflateInit(mStream.get(), kCompressionLevel) != Z_OK)
  {
    mStream.reset();
    LOG_ERROR("Could init zlib");
    return;
  }
  mStream->next_in = mRaw.mData.data();
  mStream->avail_in = mRaw.Size();
  mAutosaveRunning = true;
}

bool SaveState::DeflateStep()
{
  uint8_t window[kAutosaveWindow];
  mStream->next_out = window;
  mStream->avail_out = kAutosaveWindow;
  int result = deflate(mStream.get(), Z_FINISH);
  if (result == Z_STREAM_ERROR)
  {
    LOG_ERROR("The autosave's compression failed");
    EndAutosave();
    return false;
  }
  uint32_t produced = kAutosaveWindow - mStream->avail_out;
  if (produced == 0)
    LOG_WARNING("Zlib def: 0 Datasize detected");
  else
    mCompressed.insert(mCompressed.end(), window, window + produced);
  if (produced == kAutosaveWindow)
    return false;
  deflateEnd(mStream.get());
  mStream.reset();
  return true;
}

void SaveState::EndAutosave()
{
  if (mStream)
    deflateEnd(mStream.get());
  mStream.reset();
  mAutosaveRunning = false;
  mRaw.mData.clear();
  mRaw.mPosition = 0;
  mCompressed.clear();
}

int SaveState::WriteSave()
{
  std::string shown = mPath.substr(0, mPath.size() - 4);
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(mFile).parent_path(), error);
  std::string_view bytes(reinterpret_cast<const char*>(mCompressed.data()), mCompressed.size());
  if (!WriteFileAtomically(mBase + ".new", bytes))
  {
    LOG_ERROR("Could not open or write " + shown + ".new, Aborting save");
    return -1;
  }
  if (PutNewInPlace() < 0)
    return -1;
  LOG_DETAIL("World saved");
  return 0;
}

// B.old stays when it is the copy that loaded; then only B.dat is replaced. B.dat that loaded is
// replaced only once it is kept as B.old.
int SaveState::PutNewInPlace()
{
  std::string shown = mPath.substr(0, mPath.size() - 4);
  std::error_code error;
  if (mLoadedCopy != ePreviousCopyLoaded && std::filesystem::exists(mFile, error))
  {
    if (KeepPrevious() == 0)
    {
      if (mLoadedCopy == eCurrentCopyLoaded)
        mLoadedCopy = ePreviousCopyLoaded;
    }
    else if (mLoadedCopy == eCurrentCopyLoaded)
    {
      LOG_ERROR("Could not replace " + shown + ".old with " + shown + ".dat, the copy that loaded; the save stays in " +
                shown + ".new");
      return -1;
    }
    else
      LOG_ERROR("Could not replace " + shown + ".old with " + shown + ".dat");
  }
  std::filesystem::rename(mBase + ".new", mFile, error);
  if (error)
  {
    LOG_ERROR("Could not replace " + shown + ".dat with " + shown + ".new");
    return -1;
  }
  return 0;
}

// B.old becomes a second name of the current B.dat, so that B.dat never goes missing between
// the two renames of a save. Without hard links the current save is renamed instead.
int SaveState::KeepPrevious()
{
  std::error_code error;
  std::string link = mBase + ".old.link";
  std::filesystem::remove(link, error);
  std::filesystem::create_hard_link(mFile, link, error);
  if (error)
  {
    std::filesystem::rename(mFile, mBase + ".old", error);
    return error ? -1 : 0;
  }
  std::filesystem::rename(link, mBase + ".old", error);
  if (!error)
    return 0;
  std::filesystem::remove(link, error);
  return -1;
}
