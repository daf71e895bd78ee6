// kvl_save_diff FIRST SECOND: where two saved games differ, module by module (nothing printed and
// exit code 0 when their bytes are the same, 1 when they differ, 2 when one is not a whole save).
#include <cstdio>

#include "tests/game/save/save_stream.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FIRST.KVLS SECOND.KVLS\n", argv[0]);
    return 2;
  }
  const kvl::test::SaveFileParts a = kvl::test::ReadSaveFile(argv[1]), b = kvl::test::ReadSaveFile(argv[2]);
  if (a.stream.empty() || b.stream.empty()) {
    std::fprintf(stderr, "%s is not a whole save\n", a.stream.empty() ? argv[1] : argv[2]);
    return 2;
  }
  const std::string differences = kvl::test::SaveDifferences(argv[1], argv[2], 40);
  std::fputs(differences.c_str(), stdout);
  return differences.empty() ? 0 : 1;
}
