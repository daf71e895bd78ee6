// Stand-in for the application icon until the icon code is built: the icon cannot be written yet.
#include "launcher/app_identity.h"

namespace kvl::launcher {

bool WriteAppIcon(const std::string&, const std::string&, std::string&, std::string& error) {
  error = "this build cannot draw or copy the icon yet";
  return false;
}

}  // namespace kvl::launcher
