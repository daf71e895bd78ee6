// Stand-in until the import run is built: nothing is walked and no thread is started.
#include "assets/importer.h"

namespace kvl::assets {

bool Importer::Start(const std::vector<std::string>&, std::string& error) {
  error = "the import run is not built yet";
  return false;
}

ImportReport Importer::Wait() { return report; }

ImportReport Importer::Import(const std::vector<std::string>&) {
  ImportReport empty;
  empty.errors.push_back("the import run is not built yet");
  return empty;
}

}  // namespace kvl::assets
