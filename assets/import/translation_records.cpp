/*
 * Small helpers without shared state for a translation's files: they read one entry whole, look
 * bytes up in the manifest by size and SHA-256, word lists of names, and cut the file lines out of
 * an inventory. Failures come back as false or as empty text.
 */
#include "assets/import/translation_records.h"


#include "assets/containers/sha256.h"
#include "assets/containers/source.h"
#include "assets/files/import_paths.h"
#include "assets/files/manifest.h"

namespace kvl::assets::translation {

bool Read(Source& source, const Entry& entry, std::vector<uint8_t>& bytes, std::string& error) {
  std::unique_ptr<Stream> stream = source.Open(entry, error);
  if (!stream) return false;
  return ReadAll(*stream, kReadLimit, bytes, error);
}

bool Official(const std::vector<uint8_t>& bytes) {
  return !FindByContent(bytes.size(), Sha256::Of(bytes.data(), bytes.size())).empty();
}

std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

std::string FileName(const Entry& entry) {
  const size_t slash = entry.path.rfind('/');
  return slash == std::string::npos ? entry.path : entry.path.substr(slash + 1);
}

std::string InventoryFiles(const std::string& path) {
  std::string whole;
  if (!import_paths::ReadBoundedFile(path, kInventoryByteLimit, whole)) return {};
  std::string text;
  int number = 1;
  for (size_t start = 0; start < whole.size(); ++number) {
    size_t end = whole.find('\n', start);
    if (end == std::string::npos) end = whole.size();
    // Lines count from 1, and the first five are passed over. A last line without a newline is
    // given one, so a file of seven lines yields two, both ended alike.
    if (number >= 6) text.append(whole, start, end - start).push_back('\n');
    start = end + 1;
  }
  return text;
}

}  // namespace kvl::assets::translation
