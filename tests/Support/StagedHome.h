#pragma once
// A program folder laid out by scripts/stage-content (as `make play` and the play scripts do),
// for the tests that load the default content as the programs load it.

#include "Support/TempFolder.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

inline void StageContent(const TempFolder& home)
{
  const std::string command = "'" + std::string(VOSTREL_SOURCE_DIR) + "/scripts/stage-content' '" +
                              std::string(VOSTREL_BINARY_DIR) + "' '" + home.Path().string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}
