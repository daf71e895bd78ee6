#include "launcher/installed_app.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/errno_text.h"
#include "base/new_file.h"
#include "base/small_file.h"
#include "launcher/bundle_plist.h"

namespace kvl::launcher {
namespace {

namespace fs = std::filesystem;

constexpr char kAppName[] = "VLA:KVL Launcher.app";
constexpr char kDefaultExecutable[] = "VLA-KVL-Launcher";
constexpr char kInstallerMark[] = "# kvl-port installer: the VLA/KVL Launcher application";

// A bundle's property list and an installer-written program are small text files: anything else
// that has the name (a pipe that never ends, a device, a program of many megabytes) reads as empty.
std::string ReadWhole(const fs::path& path) {
  std::string bytes;
  if (!ReadFileUpTo(path.string(), 1 << 20, bytes)) return "";
  return bytes;
}

// Whether the regular file holds exactly these bytes; no more of it is read than they are long.
bool HoldsBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
  std::FILE* in = OpenRegularFile(file);
  if (in == nullptr) return false;
  std::vector<uint8_t> held(bytes.size() + 1);
  const size_t got = std::fread(held.data(), 1, held.size(), in);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  return !failed && got == bytes.size() && std::equal(bytes.begin(), bytes.end(), held.begin());
}

bool SameObject(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  const bool same = fs::equivalent(a, b, ec);
  return !ec && same;
}

fs::path WithoutTrailingSeparator(const std::string& folder) {
  fs::path path(folder);
  if (!path.has_filename()) path = path.parent_path();
  return path;
}

// The installation root that an installer-written bundle program names on its dir='...' line, with
// the shell's '\'' turned back into a quote; empty when the text is not such a program.
std::string InstallerRoot(const std::string& text) {
  if (text.find(kInstallerMark) == std::string::npos) return "";
  const size_t at = text.find("\ndir='");
  if (at == std::string::npos) return "";
  const size_t start = at + 6;
  const size_t end = text.find('\n', start);
  std::string value = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (value.empty() || value.back() != '\'') return "";
  value.pop_back();
  std::string root;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value.compare(i, 4, "'\\''") == 0) {
      root += '\'';
      i += 3;
    } else {
      root += value[i];
    }
  }
  return root;
}

bool BelongsHere(const fs::path& program, const fs::path& programFolder) {
  std::error_code ec;
  if (fs::is_symlink(program, ec)) {
    const fs::path resolved = fs::canonical(program, ec);
    if (ec) return false;
    return resolved.filename() == "kvl_launcher" && SameObject(resolved.parent_path(), programFolder);
  }
  if (!fs::is_regular_file(program, ec)) return false;
  const std::string root = InstallerRoot(ReadWhole(program));
  return !root.empty() && SameObject(fs::path(root) / "build", programFolder);
}

}  // namespace

std::string ShortcutIconFile(const std::string& programFolder) {
  const fs::path folder = WithoutTrailingSeparator(programFolder);
  if (folder.filename() != "build") return "";
  const fs::path candidate = folder.parent_path() / "icon.ico";
  std::error_code ec;
  return fs::is_regular_file(candidate, ec) ? candidate.string() : "";
}

std::string InstallerApp(const std::vector<std::string>& folders, const std::string& programFolder) {
  if (programFolder.empty()) return "";
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    const fs::path bundle = fs::path(folder) / kAppName;
    std::error_code ec;
    if (!fs::is_directory(bundle, ec)) continue;
    std::string name = PlistString(ReadWhole(bundle / "Contents" / "Info.plist"), "CFBundleExecutable");
    if (name.empty()) name = kDefaultExecutable;
    if (BelongsHere(bundle / "Contents" / "MacOS" / name, programFolder)) return bundle.string();
  }
  return "";
}

int KeepIconFile(const std::string& file, const std::vector<uint8_t>& bytes, std::string& error) {
  std::error_code ec;
  if (HoldsBytes(file, bytes)) return kIconUnchanged;
  // Made new, so a link planted at the temporary name is removed, never written through.
  const std::string part = file + ".part";
  {
    std::FILE* out = OpenNewStream(part);
    bool written = out != nullptr && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
    int reason = written ? 0 : errno;
    if (out != nullptr && std::fclose(out) != 0 && written) {
      written = false;
      reason = errno;
    }
    if (!written) {
      error = "cannot write " + part + ": " + ErrnoText(reason);
      if (out != nullptr) fs::remove(part, ec);
      return kIconWriteFailed;
    }
  }
  fs::rename(part, file, ec);
  if (ec) {
    error = "cannot replace " + file + ": " + ec.message();
    std::error_code ignored;
    fs::remove(part, ignored);
    return kIconWriteFailed;
  }
  return kIconWritten;
}

int RefreshAppIcns(const std::string& bundle, const std::vector<uint8_t>& icns, std::string& error) {
  if (icns.empty()) return kIconNothingToDo;
  const fs::path contents = fs::path(bundle) / "Contents";
  if (PlistString(ReadWhole(contents / "Info.plist"), "CFBundleIconFile") != "icon") return kIconNothingToDo;
  return KeepIconFile((contents / "Resources" / "icon.icns").string(), icns, error);
}

}  // namespace kvl::launcher
