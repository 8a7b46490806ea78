/*
 * Finds the program's base folders, from the environment or from the link Linux keeps to the
 * running program, and ends each with "/".
 */
#include "Platform/Files/ProgramFolder.h"

#include "Shared/Foundation/ErrorLog.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace
{
std::string WithSlash(std::string folder)
{
  if (folder.empty() || folder.back() != '/')
    folder += '/';
  return folder;
}
} // namespace

std::string ProgramFolder()
{
  const char* home = std::getenv("VOSTREL_HOME");
  std::error_code error;
  if (home && *home)
  {
    // With the working folder /srv, "run/../game" becomes "/srv/game/". The parts are folded as
    // text, so the folder need not exist.
    std::filesystem::path folder = std::filesystem::absolute(home, error);
    return WithSlash(error ? std::string(home) : folder.lexically_normal().string());
  }
  return ExecutableFolder();
}

std::string ExecutableFolder()
{
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
  {
    LOG_ERROR("Could not find the program file: " + error.message() + "; using the working folder");
    return "./";
  }
  return WithSlash(program.parent_path().string());
}
