/*
 * Answers each open call with a null source and a fixed message in error, without looking at the
 * path or the blob it was given.
 */
#include "assets/container_readers_standin.h"

namespace kvl::assets {

std::unique_ptr<Source> OpenFolder(const std::string& path, std::string& error) {
  error = "the folder reader is not built yet";
  return {};
}

std::unique_ptr<Source> OpenIso9660(std::shared_ptr<Blob> blob, std::string& error) {
  error = "iso: the ISO 9660 reader is not built yet";
  return {};
}

std::unique_ptr<Source> OpenMacBinary(std::shared_ptr<Blob> blob, std::string& error) {
  error = "macbinary: the MacBinary reader is not built yet";
  return {};
}

}  // namespace kvl::assets
