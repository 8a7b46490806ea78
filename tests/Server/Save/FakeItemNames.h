#pragma once
// Content for the object-ID table tests: names per category code and recipe names, set directly.

#include "Server/Save/ItemNameSource.h"

#include <map>

class FakeItemNames : public ItemNameSource
{
public:
  std::vector<std::string> GetNames(int32_t category) const override
  {
    auto found = mNames.find(category);
    return found == mNames.end() ? std::vector<std::string>() : found->second;
  }
  std::vector<std::string> GetRecipeNames() const override { return mRecipes; }

  std::map<int32_t, std::vector<std::string>> mNames;
  std::vector<std::string> mRecipes;
};
