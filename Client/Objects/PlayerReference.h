#pragma once
// What an ObjectRef of the player kind names on the client: another user's player. The records
// of other players derive from it, so scripts' references to them are emptied when they leave.
// Scripts see it as the uncounted type "Player". Main thread only.

#include "Shared/World/ObjectRefHolder.h"

class PlayerReference : public ObjectRefHolder
{
};
