#pragma once
// The category names that content scripts declare for the inventory's tree views, each with an
// id in order of addition. Names may repeat (each addition is a new entry); lookups ignore ASCII
// case and find the first. One global instance (gCategories, "Categories @ gCategories" for
// scripts), created empty at start-up; entries are never removed. Engine thread only.

#include <angelscript.h>

#include <cstdint>
#include <string>
#include <vector>

class Categories
{
public:
  struct Category
  {
    std::string mName;
    int32_t mID = 0;
  };

  Categories() = default;
  Categories(const Categories&) = delete;
  Categories& operator=(const Categories&) = delete;

  // Appends the name with the next id, which it returns.
  int32_t AddCategory(const std::string& name);
  // The first entry whose name equals this one without regard to ASCII case; null for none.
  const Category* FindCategory(const std::string& name) const;
  const std::vector<Category>& Entries() const { return mEntries; }

  // The type "Categories" (no reference counting) with "void AddCategory(const string &in)", and
  // the global "Categories @ gCategories". The first negative registration result, else 0.
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);

private:
  int32_t mNextID = 0;
  std::vector<Category> mEntries;
};

extern Categories* gCategories;
