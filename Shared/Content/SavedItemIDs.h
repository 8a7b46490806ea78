#pragma once
// How the item ids stored in a save map to the running content. Ids are positions in the content
// lists, which change when mods declare content in another order; the world save therefore keeps
// the name of every item with the id it had (the server's object-id table implements this).
// Loaders of saved items pass one; item records in messages are read without. Engine thread only.

#include <string>

#include "Shared/Content/ObjectID.h"

class SavedItemIDs
{
public:
  virtual ~SavedItemIDs() = default;

  // The running content's id of a stored id; type -1 and index 0xFFFFFFFF when the item no
  // longer exists.
  virtual ObjectID TranslateID(ObjectID stored) const = 0;
  // The name the save recorded for a stored id, for the log line of an item that is gone.
  virtual std::string GetSavedName(ObjectID stored) const = 0;
};
