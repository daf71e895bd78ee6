// The installed unofficial languages: listing them against their inventories, naming one whose
// language the import could not tell, and guessing that language from the dropped files' names.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "assets/containers/sha256.h"
#include "assets/import/translation_records.h"
#include "assets/translations/unofficial_language.h"
#include "base/small_file.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;

// Lists, names and guesses the language of the translation folders under "lang", each described by
// an inventory file whose second line must equal the folder's own name. UnofficialLanguages walks
// the folders, and Listed accepts one only when its inventory parses and every file line passes
// Verified. NameUnofficialLanguageWith therefore changes folder name and inventory together,
// working under dot names that ValidFolderName refuses, and undoes its moves when a step fails.
// SuggestedTranslationLanguage touches no files and returns an index into TranslationLanguages, so
// the two tables must keep the same order.
constexpr uint64_t kLargestListed = uint64_t{1} << 33;
// 16 MiB, for the files under data/Language/ that are read into memory whole to be hashed. The 8
// GiB above bounds the size an inventory may list for any file.
constexpr uint64_t kLargestText = uint64_t{1} << 24;

// After the prefix come 1 to 29 ASCII letters and nothing else, so work folders such as
// ".naming-Polish" stay out of the listing.
bool ValidFolderName(const std::string& name) {
  if (name == "Russian") return true;
  const std::string prefix = "Unofficial-";
  if (name.rfind(prefix, 0) != 0) return false;
  const size_t letters = name.size() - prefix.size();
  if (letters < 1 || letters > 29) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

// A whole regular file of at most limit bytes: a pipe or a link to a device in the folder is not
// waited for or read without end.
bool ReadWhole(const fs::path& path, uint64_t limit, std::string& out) {
  return kvl::ReadFileUpTo(path.string(), limit, out);
}

// A final line feed adds no empty line, but an empty line in the middle is kept: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// Takes decimal digits only, without sign or blank, and leaves value untouched on failure.
bool ParseU64(const std::string& text, uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests v * 10 + digit against the maximum without overflowing: with v at 1844674407370955161
    // a digit 5 still fits and gives exactly UINT64_MAX, while a 6 is refused.
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  value = v;
  return true;
}

// An inventory line is path, size and hash parted by two tabs. A third tab would end up in the
// size, which ParseU64 then refuses.
bool Verified(const fs::path& folder, const std::string& line) {
  const size_t first = line.find('\t'), last = line.rfind('\t');
  if (first == std::string::npos || first == last) return false;
  const std::string path = line.substr(0, first), size = line.substr(first + 1, last - first - 1),
                    hash = line.substr(last + 1);
  uint64_t listed = 0;
  // The path is checked before it is joined to the folder, so a line with ".." or a leading slash
  // cannot point outside the translation.
  if (!SafePath(path) || !ParseU64(size, listed) || listed > kLargestListed || hash.size() != 64) return false;
  std::error_code ec;
  const fs::path file = folder / path;
  if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) != listed || ec) return false;
  // Files elsewhere count as present by their size alone; only those under data/Language/ are read
  // and compared with their hash.
  if (path.rfind("data/Language/", 0) != 0) return true;
  if (listed > kLargestText) return false;
  std::string bytes;
  if (!ReadWhole(file, listed, bytes) || bytes.size() != listed) return false;
  return Sha256::Of(bytes.data(), bytes.size()).Hex() == hash;
}

// Inventory lines by index: 0 the format "1", 1 the folder's name, 2 the description, 3 the parts,
// 4 two counts parted by a blank, and from 5 on one line for each file. Anything that does not fit
// gives nullopt, so the folder is left out of the listing.
std::optional<LanguageStatus> Listed(const fs::path& folder, const std::string& name) {
  std::string text;
  if (!ReadWhole(folder / kInventoryName, kInventoryByteLimit, text)) return std::nullopt;
  const std::vector<std::string> lines = SplitLines(text);
  if (lines.size() < 5 || lines[0] != "1" || lines[1] != name) return std::nullopt;
  const size_t blank = lines[4].find(' ');
  uint64_t n1 = 0, n2 = 0;
  if (blank == std::string::npos || !ParseU64(lines[4].substr(0, blank), n1) ||
      !ParseU64(lines[4].substr(blank + 1), n2))
    return std::nullopt;
  uint64_t verified = 0;
  for (size_t i = 5; i < lines.size(); ++i) {
    // One missing or changed file, or even an empty line here, refuses the whole language.
    if (!Verified(folder, lines[i])) return std::nullopt;
    ++verified;
  }
  if (verified < 2 || n1 == 0) return std::nullopt;
  LanguageStatus status;
  status.name = name;
  status.unofficial = true;
  status.description = lines[2];
  status.parts = lines[3];
  status.state = 2;
  // The present counts equal the totals because a folder with a failing file has already been
  // refused.
  status.textFiles = status.textPresent = n1;
  status.speechFiles = status.speechPresent = n2;
  return status;
}

bool WriteLines(const fs::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (const std::string& line : lines) out << line << '\n';
  // Closed before the test, so that an error in writing out the buffered tail is seen too.
  out.close();
  return !out.fail();
}

// Lower case for names: ASCII, and the Cyrillic capitals in UTF-8.
std::string LowerName(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(name[i]);
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c + 32);
    } else if ((c == 0xD0 || c == 0xD2) && i + 1 < name.size()) {
      // Joins the two UTF-8 bytes into one code: D0 A0 gives 0x420, which becomes 0x440 and is
      // written back as D1 80. The lead byte can change, so both bytes are built anew.
      uint32_t code = (uint32_t{c} & 0x1F) << 6 | (static_cast<uint8_t>(name[i + 1]) & 0x3F);
      if (code >= 0x400 && code <= 0x40F) code += 0x50;
      else if (code >= 0x410 && code <= 0x42F) code += 0x20;
      else if (code == 0x490) code = 0x491;
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::vector<LanguageStatus> UnofficialLanguages(const std::string& assetsRoot) {
  std::vector<LanguageStatus> found;
  std::error_code ec;
  // A missing "lang" folder sets ec, and the result is simply empty. An error while walking ends
  // the loop and keeps what was found so far.
  fs::directory_iterator it(fs::path(assetsRoot) / "lang", ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!ValidFolderName(name)) continue;
    if (std::optional<LanguageStatus> status = Listed(it->path(), name)) found.push_back(std::move(*status));
  }
  return found;
}

const std::vector<TranslationLanguage>& TranslationLanguages() {
  // The English names also become folder names, so they must pass ValidFolderName, or a named
  // translation would no longer be listed.
  static const std::vector<TranslationLanguage> kLanguages = {
      {"Belarusian", ""}, {"Bulgarian", ""},        {"Czech", ""},        {"Greek", ""},     {"Hungarian", "Magyar"},
      {"Macedonian", ""}, {"Polish", "Polski"},     {"Portuguese", "Português"},            {"Romanian", ""},
      {"Russian", ""},    {"Serbian", "Srpski"},    {"Turkish", "Türkçe"}, {"Ukrainian", ""},
  };
  return kLanguages;
}

bool NameUnofficialLanguage(const std::string& assetsRoot, const std::string& current, const std::string& language,
                            std::string& newName, std::string& message) {
  return translation::NameUnofficialLanguageWith(assetsRoot, current, language, newName, message, {});
}

namespace translation {

bool NameUnofficialLanguageWith(const std::string& assetsRoot, const std::string& current,
                                const std::string& language, std::string& newName, std::string& message,
                                const NamingRename& renameWith) {
  const NamingRename rename = renameWith ? renameWith : [](const fs::path& from, const fs::path& to,
                                                           std::error_code& e) { fs::rename(from, to, e); };
  bool known = false;
  for (const TranslationLanguage& l : TranslationLanguages()) known = known || language == l.name;
  if (!known) {
    message = "not a language the launcher names translations with: " + language;
    return false;
  }
  // These two folder names are the only ones that may be renamed, so a translation that already
  // has its language cannot be given another.
  if (current != "Unofficial-English" && current != "Unofficial-American") {
    message = "only a translation whose language is not known is named";
    return false;
  }
  const std::string name = language == "Russian" ? "Russian" : "Unofficial-" + language;
  // Set before the folder is looked at, so it is filled in even when a later step fails; only the
  // return value tells success.
  newName = name;
  const fs::path lang = fs::path(assetsRoot) / "lang";
  const fs::path oldFolder = lang / current, newFolder = lang / name;
  std::string text;
  std::vector<std::string> lines;
  std::error_code ec;
  // A link in the translation's place is not followed: the renames below would move what it leads to.
  const bool realFolder = fs::symlink_status(oldFolder, ec).type() == fs::file_type::directory;
  if (realFolder && ReadWhole(oldFolder / kInventoryName, kInventoryByteLimit, text)) lines = SplitLines(text);
  if (lines.size() < 5 || lines[0] != "1" || lines[1] != current) {
    message = "it is not kept as " + current;
    return false;
  }
  std::vector<std::string> renamed = lines;
  // Must match the new folder's name, or Listed would refuse the translation after the move.
  renamed[1] = name;
  renamed[2] = "Named " + language + " when it was added";

  // Everything that can be tried without moving anything is tried first: the new inventory is
  // written beside the old one, so that a folder that cannot take it is refused with nothing moved.
  const fs::path early = oldFolder / ".unofficial.new";
  std::error_code ignored;
  fs::remove(early, ignored);  // a link there is removed, never written through
  if (!WriteLines(early, renamed)) {
    fs::remove(early, ignored);
    message = "cannot rename it: " + std::error_code(EIO, std::generic_category()).message();
    return false;
  }

  // The translation is renamed inside "lang" under names no listing shows, so that neither the
  // start-up clearing of the staging folder nor a failure half way loses it.
  const fs::path work = lang / (".naming-" + name), aside = lang / (".previous-" + name);
  // Leftovers of an interrupted run are cleared first, since a rename cannot replace a folder that
  // is not empty.
  fs::remove_all(work, ignored);
  rename(oldFolder, work, ec);
  if (ec) {
    fs::remove(early, ignored);
    message = "cannot move it: " + ec.message();
    return false;
  }
  bool movedAside = false;
  // The new inventory replaces the old one while the folder still has its hidden name, so the new
  // folder name never appears with an inventory that names another language.
  rename(work / ".unofficial.new", work / kInventoryName, ec);
  // A translation already installed under the chosen language is set aside rather than deleted,
  // because the last rename may still fail.
  if (!ec && fs::exists(newFolder, ignored)) {
    fs::remove_all(aside, ignored);
    rename(newFolder, aside, ec);
    movedAside = !ec;
  }
  if (!ec) rename(work, newFolder, ec);
  // The steps that undo the moves report into `ignored`, so ec keeps the first failure for the
  // message.
  if (ec) {
    // Back under its old name with its old inventory, and the language it would have replaced back
    // in its place: nothing is lost.
    fs::remove(work / ".unofficial.new", ignored);
    if (fs::exists(work, ignored)) {
      std::vector<std::string> back = lines;
      back[2] = "Its language is not known";
      WriteLines(work / kInventoryName, back);
      rename(work, oldFolder, ignored);
    }
    if (movedAside && !fs::exists(newFolder, ignored)) rename(aside, newFolder, ignored);
    message = "cannot rename it: " + ec.message();
    return false;
  }
  // The replaced translation is deleted only now, when the new one is in its place.
  if (movedAside) fs::remove_all(aside, ignored);
  return true;
}

}  // namespace translation

// The first path with a match decides, and within it the first language in table order. Order
// matters: "белорусский" also contains "русск", but Belarusian is tried before Russian.
int SuggestedTranslationLanguage(const std::vector<std::string>& paths) {
  static const std::vector<std::vector<std::string>> kNames = {
      {"belarus", "беларус", "белорус"},
      {"bulgar", "българ", "болгар"},
      {"czech", "cesky", "cestina", "česk"},
      {"greek", "ελλην"},
      {"hungar", "magyar"},
      {"macedon", "makedon", "македон"},
      {"polish", "polski", "polsku"},
      {"portug"},
      {"romanian", "romana", "român"},
      {"russian", "russk", "русск", "rus"},
      {"serbian", "srpski", "српск", "сербск"},
      {"turkish", "turkce", "türk"},
      {"ukrain", "україн", "украин", "ukr"},
  };
  for (std::string path : paths) {
    // A dropped folder may end in a slash; without this its last part would be empty and match
    // nothing.
    if (!path.empty() && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    const std::string name = LowerName(slash == std::string::npos ? path : path.substr(slash + 1));
    std::vector<std::string> words;
    std::string word;
    for (char c : name) {
      const uint8_t b = static_cast<uint8_t>(c);
      // Bytes from 0x80 up count as letters, so UTF-8 words stay whole, while digits and
      // punctuation part words.
      if ((b >= 'a' && b <= 'z') || b >= 0x80) {
        word += c;
      } else if (!word.empty()) {
        words.push_back(word);
        word.clear();
      }
    }
    if (!word.empty()) words.push_back(word);
    for (size_t i = 0; i < kNames.size(); ++i) {
      for (const std::string& keyword : kNames[i]) {
        // Keywords of up to three bytes must be a whole word, the longer ones may stand anywhere:
        // "Game_RUS.zip" gives the words "game", "rus" and "zip" and so index 9, while "virus"
        // does not match "rus".
        const bool match = keyword.size() > 3 ? name.find(keyword) != std::string::npos
                                              : std::find(words.begin(), words.end(), keyword) != words.end();
        if (match) return static_cast<int>(i);
      }
    }
  }
  return -1;
}

}  // namespace kvl::assets
