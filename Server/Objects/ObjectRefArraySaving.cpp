/*
 * Turns an array of references into kinds and ids in a record, and back, for scripts. Save gets
 * each id from IdOf, while Load passes what it reads to Find, which asks the object manager, the
 * user manager or the NPC lookup. The NPC functions sit in file-wide state that SetNPCIds replaces
 * as a whole.
 */
#include "Server/Objects/ObjectRefArraySaving.h"

#include "Server/Objects/ObjectManager.h"
#include "Server/Players/Player.h"
#include "Server/Users/UserManager.h"
#include "Shared/Content/NPCBody.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Script/RegistrationResult.h"
#include "Shared/World/ObjectRefArray.h"

#include <optional>

using namespace AngelScript;

namespace
{
ObjectRefArraySaving::NPCIds gNPCIds;


std::optional<int32_t> IdOf(ObjectRefArray& array, uint32_t index, int32_t& kind)
{
  ObjectRef* element = array.GetObjectRef(index);
  kind = element->GetKind();
  std::optional<int32_t> id;
  if (const Object* object = element->Get<Object>(ObjectRef::eObject))
    id = object->mID;
  else if (const Player* player = element->Get<Player>(ObjectRef::ePlayer))
    id = player->mAccountId;
  else if (const NPCBody* npc = element->Get<NPCBody>(ObjectRef::eNPC); npc != nullptr && gNPCIds.mIdOf != nullptr)
    id = gNPCIds.mIdOf(*npc);
  // Gives back the reference obtained above. The id is already a copy, so nothing is read through
  // the element after this.
  element->Release();
  return id;
}

ObjectRefHolder* Find(int32_t kind, int32_t id)
{
  switch (kind)
  {
  case ObjectRef::eObject:
    return gObjects != nullptr ? gObjects->FindObject(id) : nullptr;
  case ObjectRef::ePlayer:
    return gUsers != nullptr ? gUsers->FindPlayerById(id) : nullptr;
  case ObjectRef::eNPC:
    return gNPCIds.mFind != nullptr ? gNPCIds.mFind(id) : nullptr;
  default:
    return nullptr;
  }
}

void Save(PacketData* record, ObjectRefArray* self)
{
  if (record == nullptr)
    return;
  self->Validate();
  // The count comes first in the record but is known only after the loop, so the elements wait in
  // a buffer of their own. With three elements, one of them without an id, the record gets 2 and
  // then four ints.
  PacketData elements;
  int32_t count = 0;
  for (uint32_t i = 0; i < self->GetCount(); ++i)
  {
    int32_t kind = 0;
    std::optional<int32_t> id = IdOf(*self, i, kind);
    if (!id)
      continue;
    elements.AddInt(kind);
    elements.AddInt(*id);
    ++count;
  }
  record->AddInt(count);
  record->AddBytes(elements.mData.data(), elements.Size());
}

void Load(PacketData* record, ObjectRefArray* self)
{
  if (record == nullptr)
    return;
  uint32_t count = record->GetCount(4);
  for (uint32_t i = 0; i < count && !record->IsBad(); ++i)
  {
    int32_t kind = record->GetInt();
    if (kind < ObjectRef::eNPC || kind > ObjectRef::ePlayer)
      continue;
    int32_t id = record->GetInt();
    // A record that ends right after a kind turns bad while the id is read, so the half-read
    // element is not added.
    if (!record->IsBad() && id != 0)
      self->Add(static_cast<ObjectRef::Kind>(kind), Find(kind, id));
  }
}
} // namespace

namespace ObjectRefArraySaving
{
void SetNPCIds(NPCIds ids)
{
  gNPCIds = ids;
}

int RegisterScriptInterface(asIScriptEngine* engine)
{
  RegistrationResult result;
  // This calling convention passes the array as the last argument, which is why self comes second
  // in Save and Load.
  result += engine->RegisterObjectMethod("ObjectRefArray", "void Save(DataRecord@)", asFUNCTION(Save),
                                         asCALL_CDECL_OBJLAST);
  result += engine->RegisterObjectMethod("ObjectRefArray", "void Load(DataRecord@)", asFUNCTION(Load),
                                         asCALL_CDECL_OBJLAST);
  return result.Get();
}
} // namespace ObjectRefArraySaving
