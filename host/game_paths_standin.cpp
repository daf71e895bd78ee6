// Stand-in until the case-blind game-path lookup is built: a game path is taken as a host path.
#include <sys/stat.h>

#include "host/game_paths.h"

namespace kvl {

std::string FindHostPath(const std::string& gamePath) {
  struct stat st;
  if (stat(gamePath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return gamePath;
  return {};
}

}  // namespace kvl
