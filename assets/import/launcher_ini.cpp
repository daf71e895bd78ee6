#include "assets/import/launcher_ini.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string_view>

#include "assets/files/file_lock.h"
#include "assets/files/import_paths.h"
#include "assets/files/manifest.h"
#include "base/errno_text.h"
#include "base/new_file.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using import_paths::Trim;

constexpr std::string_view kEditionPrefix = "edition.";

std::mutex& WriteLock() {
  static std::mutex mutex;
  return mutex;
}

constexpr std::string_view kHeader = "# Korvoland launcher settings (written by the launcher)";

std::string Text(const LauncherIni& ini) {
  std::string text(kHeader);
  text += '\n';
  auto line = [&text](const std::string& key, const std::string& value) {
    // A kept line that is no setting goes back as it stood.
    if (!key.empty()) {
      text += OneLine(key);
      text += '=';
    }
    text += OneLine(value);
    text += '\n';
  };
  line("data_folder", ini.data_folder);
  line("last_choice", ini.last_choice);
  for (const auto& [key, value] : ini.editions) line(std::string(kEditionPrefix) + key, value);
  for (const auto& [key, value] : ini.others) line(key, value);
  return text;
}

void MakeParent(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) {
    std::error_code ignored;
    fs::create_directories(parent, ignored);
  }
}

// Holds the in-process mutex and the lock file beside launcher.ini, so writers in other processes
// wait too. Without a lock file (a folder that cannot take one) the write itself reports the problem.
class WriteGuard {
 public:
  explicit WriteGuard(const std::string& path) : inProcess_(WriteLock()) {
    MakeParent(path);
    file_.Take(path + ".lock", true);
  }

 private:
  std::lock_guard<std::mutex> inProcess_;
  FileLock file_;
};

bool Write(const std::string& path, const LauncherIni& ini, std::string& error) {
  const std::string text = Text(ini);
  const std::string temp = import_paths::TemporaryName(path);
  MakeParent(path);
  FILE* file = OpenNewStream(temp);
  if (file == nullptr) {
    error = "cannot write " + temp + ": " + ErrnoText(errno);
    return false;
  }
  int reason = 0;
  bool wrote = fwrite(text.data(), 1, text.size(), file) == text.size();
  if (!wrote) reason = errno;
  if (!import_paths::SyncFile(file) && wrote) {
    wrote = false;
    reason = errno;
  }
  if (fclose(file) != 0 && wrote) {
    wrote = false;
    reason = errno;
  }
  if (!wrote) {
    remove(temp.c_str());
    error = "cannot write " + temp + ": " + ErrnoText(reason);
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const int code = errno;
    remove(temp.c_str());
    error = "cannot replace " + path + ": " + strerror(code);
    return false;
  }
  import_paths::SyncFolderOf(path);
  return true;
}

}  // namespace

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

namespace {

// The file's text too: empty when there is no file.
bool LoadLauncherIni(const std::string& path, LauncherIni& ini, std::string& text, std::string& error) {
  ini = LauncherIni{};
  text.clear();
  std::error_code ec;
  if (!fs::exists(fs::status(path, ec)) || ec) return true;
  if (!import_paths::ReadSmallFile(path, text)) {
    error = "cannot read " + path + ": " + ErrnoText(errno);
    return false;
  }

  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view raw = std::string_view(text).substr(start, end - start);
    start = end + 1;
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    const std::string line = Trim(raw);
    // Lines that hold no setting are the player's (a comment, a blank line, words without "="): they
    // are kept as they stand. The header is the writer's own and is written anew each time.
    if (line.empty() || line[0] == '#' || line[0] == ';' || line.find('=') == std::string::npos) {
      if (line != kHeader) ini.others.emplace_back(std::string(), std::string(raw));
      continue;
    }
    const size_t equals = line.find('=');
    std::string key = Trim(std::string_view(line).substr(0, equals));
    std::string value = Trim(std::string_view(line).substr(equals + 1));
    if (key.empty()) {
      ini.others.emplace_back(std::string(), std::string(raw));
      continue;
    }
    if (key == "data_folder") {
      ini.data_folder = std::move(value);
    } else if (key == "last_choice") {
      ini.last_choice = std::move(value);
    } else if (key.size() > kEditionPrefix.size() && key.starts_with(kEditionPrefix)) {
      ini.editions[key.substr(kEditionPrefix.size())] = std::move(value);
    } else {
      ini.others.emplace_back(std::move(key), std::move(value));
    }
  }
  return true;
}

}  // namespace

bool LoadLauncherIni(const std::string& path, LauncherIni& ini, std::string& error) {
  std::string text;
  return LoadLauncherIni(path, ini, text, error);
}

bool SaveLauncherIni(const std::string& path, const LauncherIni& ini, std::string& error) {
  try {
    WriteGuard guard(path);
    return Write(path, ini, error);
  } catch (const std::bad_alloc&) {
    error = "out of memory";
    return false;
  }
}

bool UpdateLauncherIni(const std::string& path, const std::function<void(LauncherIni&)>& change,
                       LauncherIni* result, std::string& error) {
  try {
    WriteGuard guard(path);
    LauncherIni ini;
    std::string before;
    if (!LoadLauncherIni(path, ini, before, error)) return false;
    if (change) change(ini);
    // A file that already says all this, as written and synced by an earlier save, is left as it is:
    // a run that changes no state does not write and sync it again.
    if ((before.empty() || Text(ini) != before) && !Write(path, ini, error)) return false;
    if (result != nullptr) *result = std::move(ini);
    return true;
  } catch (const std::bad_alloc&) {
    error = "out of memory";
    return false;
  }
}

const std::string* IniFirstValue(const LauncherIni& ini, const std::string& key) {
  if (key.empty()) return nullptr;  // the kept lines that are no setting
  for (const auto& [k, v] : ini.others) {
    if (k == key) return &v;
  }
  return nullptr;
}

void StoreIniValue(LauncherIni& ini, const std::string& key, const std::string& value) {
  if (key.empty()) return;  // no setting: the kept lines stay as they stand
  bool found = false;
  for (auto& [k, v] : ini.others) {
    if (k == key) {
      v = value;
      found = true;
    }
  }
  if (!found) ini.others.emplace_back(key, value);
}

namespace {

// A folder the importer installed into: an edition's folder is in its assets folder. What an opening
// alone makes there (the assets folder, its staging folder, the lock and the empty record) is none.
bool HoldsEditions(const std::string& folder) {
  std::error_code ec;
  for (Edition edition : kFileEditions) {
    if (fs::is_directory(fs::path(folder) / "assets" / EditionName(edition), ec)) return true;
  }
  return false;
}

// Whether the relative VALUE's last name is ROOT's own folder name, as a value an earlier version wrote
// against the folder above it was.
bool EndsInOwnName(std::string value, const std::string& root) {
  while (value.size() > 1 && value.back() == '/') value.pop_back();
  const std::string last = fs::path(value).lexically_normal().filename().string();
  return !last.empty() && last != "." && last != ".." && last == fs::path(root).filename().string();
}

}  // namespace

std::string ResolveDataRoot(std::string root) { return ResolveDataRoot(std::move(root), nullptr); }

std::string ResolveDataRoot(std::string root, std::string* note) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (note != nullptr) note->clear();
  LauncherIni ini;
  std::string error;
  if (!LoadLauncherIni(root + "/launcher.ini", ini, error) || ini.data_folder.empty()) return root;
  const std::string named = DataFolderNamed(root, ini.data_folder);
  // Earlier versions wrote a relative folder as the run was given it, against the folder it ran in:
  // "kvl_kit_write kitB" or "--data kitB" left data_folder=kitB in kitB's own launcher.ini, which, read
  // under kitB, names kitB/kitB. Such a value ends in the name of launcher.ini's own folder; one that
  // names no folder with editions, beside a launcher.ini whose own folder has them, meant that folder.
  // A value that ends in any other name is the player's own choice (a new folder to import into, say)
  // and is followed.
  if (named != ini.data_folder && EndsInOwnName(ini.data_folder, root) && !HoldsEditions(named) &&
      HoldsEditions(root)) {
    if (note != nullptr)
      *note = "launcher.ini's data_folder=" + ini.data_folder + " names no data folder under " + root +
              ", which is one itself: as an earlier version wrote it, it means " + root;
    return root;
  }
  return named;
}

std::string DataFolderNamed(const std::string& root, const std::string& value) {
  if (value.empty() || value.front() == '/' || root.empty()) return value;
  return root == "/" ? root + value : root + "/" + value;
}

}  // namespace kvl::assets
