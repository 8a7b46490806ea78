#pragma once
// A world object that holds items (class eContainer): chests, bundles and the drop containers
// thrown items fly in. Users see the contents of a transparent container's create record.
// Engine thread only.

#include "Server/Objects/Object.h"
#include "Shared/Content/ObjectArray.h"

class ContainerObject : public Object
{
public:
  using Object::Object;

  // "Empty container first" while it holds items, unless its type is transparent or non-physical.
  std::string PickupRefusal() const override;
  // The contents as an item-array record.
  void WriteClassData(PacketData& record) const override;
  int ReadClassData(PacketData& record, const SaveTranslation& translation) override;
  const ObjectArray* VisibleContents() const override;

  ObjectArray mContents;
};
