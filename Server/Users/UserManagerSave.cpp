// The user manager's sections of the world save: users and saved players (section 2) and the
// players' spawn points (section 8).

#include "Server/Users/UserManager.h"

#include "Server/Objects/Object.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Players/Player.h"
#include "Server/Save/SaveTranslation.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"

#include <algorithm>

namespace
{
// An int32 id and at least a string's NUL.
constexpr uint32_t kSmallestNamedEntry = 5;
constexpr uint32_t kSpawnPointBytes = 4;

// A party as the save keeps it: its id and name (the members are the players naming its id).
struct SavedParty
{
  int32_t mID = 0;
  std::string mName;
};
} // namespace

// Writes three lists, each led by its count: accounts, parties, players. A player's record names
// its party only by id, so LoadUsers needs the parties in hand before it can seat the members. The
// players go out in mPlayers order, which SaveSpawnPoints repeats later.
void UserManager::SaveUsers(PacketData& save) const
{
  save.AddUInt(static_cast<uint32_t>(mKnownAccounts.size()));
  for (const KnownAccount& account : mKnownAccounts)
  {
    save.AddInt(account.mAccountId);
    save.AddString(account.mName);
  }
  save.AddUInt(static_cast<uint32_t>(mParties.size()));
  for (const std::unique_ptr<Party>& party : mParties)
  {
    save.AddInt(party->mId);
    save.AddString(party->mName);
  }
  save.AddUInt(static_cast<uint32_t>(mPlayers.size()));
  for (const std::unique_ptr<Player>& player : mPlayers)
  {
    // Goods lying in an open trade or vendor exchange are known to the user, not the player, so
    // they are handed to the record separately. A player without a user has none, and the list
    // stays empty.
    std::vector<const ObjectArray*> exchanges;
    if (player->mUser != nullptr)
      exchanges = player->mUser->OpenExchanges();
    player->WriteRecord(save, player->mParty != nullptr ? player->mParty->mId : 0, exchanges);
  }
}

// Reads everything into local lists first and takes it over only once the whole section has proved
// readable. The old accounts, parties and players are cleared before that, so a failed load leaves
// the manager empty, not with its former contents.
int UserManager::LoadUsers(PacketData& save, const SaveTranslation& translation)
{
  ClearSaved();
  std::vector<KnownAccount> known;
  uint32_t accounts = save.GetCount(kSmallestNamedEntry);
  for (uint32_t i = 0; i < accounts && !save.IsBad(); ++i)
  {
    // The save holds the id before the name, while KnownAccount declares the name first. Reading
    // the id in its own statement keeps the two reads in the order of the file.
    int32_t id = save.GetInt();
    known.push_back({save.GetString(), id});
  }
  std::vector<SavedParty> parties;
  uint32_t partyCount = save.GetCount(kSmallestNamedEntry);
  for (uint32_t i = 0; i < partyCount && !save.IsBad(); ++i)
  {
    int32_t id = save.GetInt();
    parties.push_back({id, save.GetString()});
  }
  std::vector<std::pair<std::unique_ptr<Player>, int32_t>> players;
  uint32_t playerCount = save.GetCount(1);
  for (uint32_t i = 0; i < playerCount && !save.IsBad(); ++i)
  {
    int32_t party = 0;
    std::unique_ptr<Player> player = Player::ReadRecord(save, translation, party);
    if (player)
      players.emplace_back(std::move(player), party);
  }
  if (save.IsBad())
  {
    LOG_ERROR("The users section of the save is damaged");
    return -1;
  }
  mKnownAccounts = std::move(known);
  for (const SavedParty& saved : parties)
  {
    // A damaged save may name an id twice: the first party keeps it.
    if (saved.mID == 0 || saved.mID == -1 || !mPartyIds.AddID(saved.mID))
    {
      LOG_ERROR("Saved party " + std::to_string(saved.mID) + " (" + saved.mName + ") is dropped: its id is taken");
      continue;
    }
    mParties.push_back(std::make_unique<Party>(saved.mID, saved.mName));
  }
  mLoadedRecords.clear();
  for (auto& [player, party] : players)
  {
    if (FindPlayerById(player->mAccountId) != nullptr)
    {
      LOG_ERROR("The save holds a second record of player " + std::to_string(player->mAccountId) +
                "; the later one is dropped");
      // The null holds the dropped record's place for LoadSpawnPoints. With records A, A, B the
      // list becomes A, null, B, and B still gets the third spawn point.
      mLoadedRecords.push_back(nullptr);
      continue;
    }
    // A player whose party id matches no kept party is loaded without one.
    if (Party* joined = party != 0 ? FindParty(party) : nullptr)
      joined->AddMember(*player);
    mLoadedRecords.push_back(player.get());
    mPlayers.push_back(std::move(player));
  }
  // Runs after all players have joined, as until then every party is empty. Counting down keeps
  // the remaining indices right while RemovePartyIfEmpty erases from the list.
  for (size_t i = mParties.size(); i-- > 0;)
    RemovePartyIfEmpty(*mParties[i]);
  return 0;
}

void UserManager::ClearSaved()
{
  mKnownAccounts.clear();
  // The ids must be freed before the parties go, or the next load would find them taken and drop
  // its parties.
  for (const std::unique_ptr<Party>& party : mParties)
    mPartyIds.ReleaseID(party->mId);
  mParties.clear();
  mLoadedRecords.clear();
  mPlayers.clear();
}

Party& UserManager::CreateParty(std::string name)
{
  mParties.push_back(std::make_unique<Party>(mPartyIds.NewID(), std::move(name)));
  // The party lives on the heap, so the reference survives growth of the list; it ends when
  // RemovePartyIfEmpty destroys the party.
  return *mParties.back();
}

void UserManager::RemovePartyIfEmpty(Party& party)
{
  if (!party.IsEmpty())
    return;
  auto found = std::find_if(mParties.begin(), mParties.end(), [&](const auto& p) { return p.get() == &party; });
  if (found == mParties.end())
    return;
  // The id is read before the erase, which destroys the party; the caller's reference is dead
  // afterwards.
  mPartyIds.ReleaseID(party.mId);
  mParties.erase(found);
}

Party* UserManager::FindParty(int32_t id) const
{
  for (const std::unique_ptr<Party>& party : mParties)
    if (party->mId == id)
      return party.get();
  return nullptr;
}

// No count is written: the reader relies on one entry for each player record of SaveUsers, so the
// player list must not change between the two calls.
void UserManager::SaveSpawnPoints(PacketData& save) const
{
  for (const std::unique_ptr<Player>& player : mPlayers)
  {
    const Object* spawn = player->GetSpawnObject();
    save.AddInt(spawn != nullptr ? spawn->mID : 0);
  }
}

int UserManager::LoadSpawnPoints(PacketData& save)
{
  // One entry per player record of the users section, dropped records included.
  std::vector<Player*> records;
  // The swap leaves mLoadedRecords empty, so no bare player pointers stay behind after this call,
  // whether it succeeds or fails.
  records.swap(mLoadedRecords);
  // The length is checked before the first read, so a short section changes no player. Three
  // records need 12 bytes.
  if (save.Remaining() < records.size() * kSpawnPointBytes)
  {
    save.MarkBad("spawn points section ends early");
    LOG_ERROR("The spawn points section of the save is shorter than its " + std::to_string(records.size()) +
              " players");
    return -1;
  }
  for (Player* player : records)
  {
    // The id is read for a dropped record too; skipping it would shift every later player's spawn
    // point by one.
    int32_t id = save.GetInt();
    Object* object = gObjects != nullptr ? gObjects->FindObject(id) : nullptr;
    if (player != nullptr)
      player->mSpawnPoint.Set(ObjectRef::eObject, object);
  }
  return 0;
}

void UserManager::DropCarriedObjects()
{
  for (const std::unique_ptr<Player>& player : mPlayers)
    player->DropCarriedObject();
}
