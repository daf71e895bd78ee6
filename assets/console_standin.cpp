#include "assets/console_standin.h"

namespace kvl::assets {

int RecognisePs2(Source&, Ps2Disc&, std::string&) { return 0; }

bool ConvertPs2(const Ps2Disc&, const std::string&, std::vector<std::string>&, std::string& error) {
  error = "PlayStation 2 discs cannot be converted yet";
  return false;
}

size_t Ps2CharacterCount() { return 0; }

}  // namespace kvl::assets
