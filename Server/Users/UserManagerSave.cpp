// The user manager's sections of the world save: users and saved players (section 2) and the
// players' spawn points (section 8).

#include "Server/Users/UserManager.h"

#include "Server/Objects/Object.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Players/Player.h"
#include "Server/Save/SaveTranslation.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"

namespace
{
// An int32 id and at least a string's NUL.
constexpr uint32_t kSmallestNamedEntry = 5;
constexpr uint32_t kSpawnPointBytes = 4;

template <class Entry>
void WriteNamed(PacketData& save, const std::vector<Entry>& entries, int32_t Entry::*id)
{
  save.AddUInt(static_cast<uint32_t>(entries.size()));
  for (const Entry& entry : entries)
  {
    save.AddInt(entry.*id);
    save.AddString(entry.mName);
  }
}
} // namespace

void UserManager::SaveUsers(PacketData& save) const
{
  WriteNamed(save, mKnownAccounts, &KnownAccount::mAccountId);
  WriteNamed(save, mParties, &SavedParty::mID);
  save.AddUInt(static_cast<uint32_t>(mPlayers.size()));
  for (const std::unique_ptr<Player>& player : mPlayers)
  {
    auto party = mPartyOfPlayer.find(player->mAccountId);
    player->WriteRecord(save, party != mPartyOfPlayer.end() ? party->second : 0);
  }
}

int UserManager::LoadUsers(PacketData& save, const SaveTranslation& translation)
{
  ClearSaved();
  std::vector<KnownAccount> known;
  uint32_t accounts = save.GetCount(kSmallestNamedEntry);
  for (uint32_t i = 0; i < accounts && !save.IsBad(); ++i)
  {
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
  mParties = std::move(parties);
  for (const SavedParty& party : mParties)
    mPartyIds.AddID(party.mID);
  for (auto& [player, party] : players)
  {
    bool known = std::any_of(mParties.begin(), mParties.end(), [&](const SavedParty& p) { return p.mID == party; });
    if (party != 0 && known)
      mPartyOfPlayer[player->mAccountId] = party;
    mPlayers.push_back(std::move(player));
  }
  return 0;
}

void UserManager::ClearSaved()
{
  mKnownAccounts.clear();
  for (const SavedParty& party : mParties)
    mPartyIds.ReleaseID(party.mID);
  mParties.clear();
  mPartyOfPlayer.clear();
  mPlayers.clear();
}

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
  if (save.Remaining() < mPlayers.size() * kSpawnPointBytes)
  {
    save.MarkBad("spawn points section ends early");
    LOG_ERROR("The spawn points section of the save is shorter than its " + std::to_string(mPlayers.size()) +
              " players");
    return -1;
  }
  for (const std::unique_ptr<Player>& player : mPlayers)
  {
    int32_t id = save.GetInt();
    Object* object = gObjects != nullptr ? gObjects->FindObject(id) : nullptr;
    player->mSpawnPoint.Set(ObjectRef::eObject, object);
  }
  return 0;
}

void UserManager::DropCarriedObjects()
{
  for (const std::unique_ptr<Player>& player : mPlayers)
    player->DropCarriedObject();
}
