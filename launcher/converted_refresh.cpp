/*
 * Decides whether rides and worlds converted earlier are older than the present converter, and
 * converts them again from the remembered source while that source is still the same. Both
 * refreshes take one road: look for converted content, compare its stamp, check the source, then
 * hand over to Convert. The outcome goes back as a RefreshResult, whose case and message tell the
 * caller what happened. The two stale tests look only at the content and its stamp and need no
 * disc.
 */
#include "launcher/converted_refresh.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "assets/bkw_worlds/bkw_convert.h"
#include "assets/containers/sha256.h"
#include "assets/ps1/ps1_convert.h"
#include "content/Ps2Characters.h"
#include "content/mods.h"
#include "content/ride_badges.h"
#include "host/bkw_content.h"
#include "host/content_overlay.h"

namespace kvl::launcher {

namespace {

// Bytes asked for in one read, so a large disc image is hashed without being held in memory whole.
constexpr size_t kHashPiece = 1048576;
constexpr char kAskedAgain[] = ": the disc is asked for again";

std::string Reason(int stamp, int current) {
  // Reason(1, 3) gives "(converter 1 -> 3)".
  return "(converter " + std::to_string(stamp) + " -> " + std::to_string(current) + ")";
}

// The last component; empty when the path ends with a separator.
std::string FileName(const std::string& path) {
  // "/discs/ride.bin" gives "ride.bin", so the messages name the disc without its folders.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsRegularFile(const std::string& path) {
  // With an error code the test does not throw; a path that cannot be examined counts as not being
  // a file.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// The steps both refreshes share once the source has been judged usable.
RefreshResult Convert(RefreshResult result, const std::string& what, const std::string& before,
                      const std::string& reason, const std::string& path, const Converter& convert) {
  std::string error;
  // An empty Converter counts as a failed conversion, and a failure that leaves no reason is
  // reported as "no converter".
  if (convert && convert(path, error)) {
    result.what = RefreshResult::Case::ConvertedAgain;
    result.message = what + " converted again " + reason + " from " + FileName(path);
    return result;
  }
  result.what = RefreshResult::Case::Failed;
  result.message = before + "; converting " + FileName(path) + " again failed: " +
                   (error.empty() ? "no converter" : error) + kAskedAgain;
  return result;
}

// The result comes in by value with its stamp already read, so the answer still tells which
// version was found.
RefreshResult AskedFor(RefreshResult result, std::string message) {
  result.what = RefreshResult::Case::DiscAskedFor;
  result.message = std::move(message);
  return result;
}

}  // namespace

std::string Sha256OfFile(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.c_str(), "rb"), fclose);
  if (!file) return {};
  std::vector<unsigned char> buffer(kHashPiece);
  assets::Sha256 hash;
  for (;;) {
    const size_t got = fread(buffer.data(), 1, buffer.size(), file.get());
    hash.Update(buffer.data(), got);
    // A short read means the end or an error, and ferror below tells them apart. A file of exactly
    // 1048576 bytes takes two rounds: a full piece, then one of 0 bytes that ends the loop.
    if (got < buffer.size()) break;
  }
  if (ferror(file.get())) return {};
  return hash.Final().Hex();
}

// Without converted rides nothing is stale, whatever the stamp says.
bool Ps1RidesStale(const std::string& contentFolder, const std::string& dataFolder) {
  return !FindContentRides(contentFolder, {}, nullptr).empty() &&
         assets::ReadPs1ConverterStamp(dataFolder) < assets::kPs1ConverterStampVersion;
}

RefreshResult RefreshPs1Rides(const std::string& contentFolder, const std::string& dataFolder,
                              const std::string& discPath, const std::string& discSha256, const Converter& convert) {
  RefreshResult result;
  if (FindContentRides(contentFolder, {}, nullptr).empty()) return result;
  result.stamp = assets::ReadPs1ConverterStamp(dataFolder);
  // A stamp newer than this converter also counts as current, so content is not converted back to
  // an older version.
  if (result.stamp >= assets::kPs1ConverterStampVersion) {
    result.what = RefreshResult::Case::Current;
    return result;
  }
  const std::string reason = Reason(result.stamp, assets::kPs1ConverterStampVersion);
  const std::string before = "PlayStation rides were converted by an older version " + reason;
  if (discPath.empty()) return AskedFor(result, before + "; no disc remembered" + kAskedAgain);
  // An empty hash leaves nothing to compare the disc with, so it is treated like a disc that is
  // gone.
  if (discSha256.empty() || !IsRegularFile(discPath))
    return AskedFor(result, before + "; the remembered disc is gone" + kAskedAgain);
  // Comes last because it reads the whole disc; the cheaper tests have already passed.
  if (Sha256OfFile(discPath) != discSha256)
    return AskedFor(result, before + "; the remembered disc has changed" + kAskedAgain);
  return Convert(result, "PlayStation rides", before, reason, discPath, convert);
}

bool BkwWorldsStale(const std::string& contentRoot, const std::string& dataFolder, int32_t currentVersion) {
  return !FindBkwWorlds(contentRoot).empty() && assets::ReadBkwConverterStamp(dataFolder) < currentVersion;
}

// Takes the same steps as RefreshPs1Rides, except that the source may be a folder. A folder is
// only checked for being there, while a disc must still have the hash it was remembered with.
RefreshResult RefreshBkwWorlds(const std::string& contentRoot, const std::string& dataFolder,
                               const std::string& sourcePath, const std::string& sourceSha256,
                               const Converter& convert, int32_t currentVersion) {
  RefreshResult result;
  if (FindBkwWorlds(contentRoot).empty()) return result;
  result.stamp = assets::ReadBkwConverterStamp(dataFolder);
  if (result.stamp >= currentVersion) {
    result.what = RefreshResult::Case::Current;
    return result;
  }
  const std::string reason = Reason(result.stamp, currentVersion);
  const std::string before = "Rollmark AKA Brackwell worlds were converted by an older version " + reason;
  if (sourcePath.empty()) return AskedFor(result, before + "; no disc remembered" + kAskedAgain);
  if (sourceSha256.empty()) {
    // A source without a hash is an installed folder.
    if (!IsDirectory(sourcePath)) return AskedFor(result, before + "; the remembered folder is gone" + kAskedAgain);
  } else {
    if (!IsRegularFile(sourcePath)) return AskedFor(result, before + "; the remembered disc is gone" + kAskedAgain);
    if (Sha256OfFile(sourcePath) != sourceSha256)
      return AskedFor(result, before + "; the remembered disc has changed" + kAskedAgain);
  }
  return Convert(result, "Rollmark AKA Brackwell worlds", before, reason, sourcePath, convert);
}

}  // namespace kvl::launcher
