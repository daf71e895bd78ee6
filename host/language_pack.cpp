/*
 * Picks a language folder under root/"lang" and keeps the choice in one process-wide overlay,
 * which the query functions read to tell which game paths and listing entries the pack supplies.
 * UseLanguagePack has to succeed first: until then the overlay's name is empty and the queries
 * answer empty, 0 or false. Russian and the "Unofficial-" languages take over the base language's
 * name and need a marker file naming them; the other languages stand under their own name.
 */
#include "host/language_pack.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace kvl {

namespace fs = std::filesystem;

namespace {

// Spelled as LanguageName answers them. Russian is matched apart from this list.
constexpr const char* kNames[] = {"English", "French",   "German",  "Spanish", "Swedish", "Italian",
                                  "Dutch",   "Polish",   "Danish",  "Japanese", "TraditionalChinese",
                                  "SimplifiedChinese", "Thai", "Korean", "Hebrew", "American"};

// Kept in lower case because LanguagePackCodePage compares them with a lowered name.
constexpr const char* kCyrillic[] = {"russian", "serbian", "ukrainian", "bulgarian", "belarusian", "macedonian"};

const std::string kUnofficialPrefix = "unofficial-";

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The marker's first two lines. Only its head is read: the two lines it must hold are short, and
// a pack folder is outside input, so a marker of any size costs no more than that.
bool ReadMarker(const fs::path& path, std::string& first, std::string& second) {
  constexpr std::streamsize kHead = 256;
  std::ifstream marker(path, std::ios::binary);
  if (!marker) return false;
  std::string head(static_cast<size_t>(kHead), '\0');
  marker.read(head.data(), kHead);
  // A file under 256 bytes puts the stream in a failed state, yet gcount still tells how many
  // bytes arrived, so short markers work.
  head.resize(static_cast<size_t>(marker.gcount()));
  const size_t end = head.find('\n');
  if (end == std::string::npos) return false;  // no second line
  first = head.substr(0, end);
  const size_t next = head.find('\n', end + 1);
  // The second line may also end with the file. For "1\nRussian\n", end is 1 and next is 9, so 9 -
  // 1 - 1 = 7 bytes are taken. The file is read as binary, so a carriage return would stay in the
  // line and spoil the match.
  second = head.substr(end + 1, next == std::string::npos ? std::string::npos : next - end - 1);
  return true;
}

}  // namespace

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string LanguageName(const std::string& name) {
  const std::string lowered = Lower(name);
  for (const char* known : kNames)
    if (lowered == Lower(known)) return known;
  if (lowered == "russian") return "Russian";
  // The prefix has 11 characters, so a length of 12 to 40 leaves 1 to 29 letters. Allowing letters
  // alone keeps dots and path separators out of the name. The letters come back in the case the
  // caller gave; only the prefix is normalised.
  if (lowered.size() >= 12 && lowered.size() <= 40 && StartsWith(lowered, kUnofficialPrefix) &&
      std::all_of(lowered.begin() + kUnofficialPrefix.size(), lowered.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
    return "Unofficial-" + name.substr(kUnofficialPrefix.size());
  return "";
}

LanguageOverlay::~LanguageOverlay() = default;

LanguageOverlay& Overlay() {
  static LanguageOverlay overlay;
  return overlay;
}

bool UseLanguagePack(const std::string& root, const std::string& name, const std::string& base) {
  LanguageOverlay& overlay = Overlay();
  // Cleared first, so a failed choice leaves no pack in use rather than the previous one.
  overlay = LanguageOverlay{};
  const std::string display = LanguageName(name);
  if (display.empty() || root.empty()) return false;

  fs::path folder;
  std::error_code ec;
  fs::directory_iterator it(fs::path(root) / "lang", ec);
  // A missing or unreadable "lang" folder sets ec, which ends the loop with no folder found. Names
  // are compared in lower case, so the pack is found on a case-sensitive file system too.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code kindError;
    if (!it->is_directory(kindError)) continue;
    if (Lower(it->path().filename().string()) == Lower(display)) {
      folder = it->path();
      break;
    }
  }
  if (folder.empty()) return false;

  if (display != "Russian" && !StartsWith(display, "Unofficial-")) {
    overlay.name = display;
    overlay.folder = folder;
    return true;
  }
  std::string first, second;
  if (!ReadMarker(folder / ".unofficial", first, second)) return false;
  // The marker must hold "1" and then the pack's own language, in any case. The base must be
  // English or American, since the pack then answers for that language's files.
  if (first != "1" || Lower(second) != Lower(display) || (base != "English" && base != "American")) return false;
  // The name becomes the base language, so game paths asking for English find the pack; the pack's
  // own language is kept apart for the code page.
  overlay.name = base;
  overlay.folder = folder;
  overlay.unofficial = true;
  overlay.language = display;
  return true;
}

fs::path LanguagePackFolder() { return Overlay().folder; }
std::string LanguagePackName() { return Overlay().name; }

uint32_t LanguagePackCodePage() {
  const LanguageOverlay& overlay = Overlay();
  if (!overlay.unofficial) return 0;
  std::string rest = Lower(overlay.language);
  // "Unofficial-Ukrainian" is reduced to "ukrainian", while "Russian" carries no prefix and is
  // looked up whole.
  if (StartsWith(rest, kUnofficialPrefix)) rest.erase(0, kUnofficialPrefix.size());
  for (const char* cyrillic : kCyrillic)
    if (rest == cyrillic) return 1251;
  return 0;
}

// Decides by the path's parts, compared in lower case: data, levels, any level, speech is covered,
// but data, levels, any level alone is not. Under data, language only the overlay's own language
// is covered, and ui.wad only for an unofficial pack.
bool LanguagePackCovers(const std::vector<std::string>& parts) {
  const LanguageOverlay& overlay = Overlay();
  if (overlay.name.empty() || parts.size() < 2 || Lower(parts[0]) != "data") return false;
  const std::string c1 = Lower(parts[1]);
  if (c1 == "init") return true;
  if (c1 == "language") return parts.size() >= 3 && Lower(parts[2]) == Lower(overlay.name);
  if (c1 == "ui.wad") return parts.size() == 2 && overlay.unofficial;
  if (c1 == "global") return parts.size() >= 3 && Lower(parts[2]) == "speech";
  if (c1 == "levels") return parts.size() >= 4 && Lower(parts[3]) == "speech";
  return false;
}

bool LanguagePackLists(const std::vector<std::string>& folderParts, const std::string& name) {
  const LanguageOverlay& overlay = Overlay();
  if (overlay.name.empty()) return false;
  // Two parts are too few for LanguagePackCovers to accept the language folder, so its listing is
  // settled here: only the entry of the overlay's language shows.
  if (folderParts.size() == 2 && Lower(folderParts[0]) == "data" && Lower(folderParts[1]) == "language")
    return Lower(name) == Lower(overlay.name);
  return LanguagePackCovers(folderParts);
}

}  // namespace kvl
