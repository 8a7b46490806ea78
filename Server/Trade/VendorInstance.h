#pragma once
// A vendor made by a script (script type "Vendor"): the goods it offers ("ObjectArray
// mVendorInventory") and the users whose vendor window shows it. Scripts create vendors with
// Vendor() and show one to a user with "void OpenVendor(Vendor@)"; the instance lives while a
// script or an open window holds a reference to it.
//
// Engine thread only.

#include "Shared/Content/ObjectArray.h"
#include "Shared/Script/ScriptRef.h"

#include <vector>

class User;
namespace AngelScript
{
class asIScriptEngine;
}

class VendorInstance : public ScriptRef
{
public:
  VendorInstance() = default;
  ~VendorInstance() override;

  // The window list: a user whose window shows this vendor. Removal moves the last entry into
  // the freed place.
  void AddWindow(User& user) { mWindows.push_back(&user); }
  void RemoveWindow(const User& user);
  size_t WindowCount() const { return mWindows.size(); }

  // "Vendor" with its factory, reference counting and goods, and the user's "void
  // OpenVendor(Vendor@)". After "User" and "ObjectArray" are registered. The first negative
  // registration result, else 0.
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);

  ObjectArray mVendorInventory;

private:
  std::vector<User*> mWindows;
};
