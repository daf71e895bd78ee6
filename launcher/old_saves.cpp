#include "launcher/old_saves.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "base/errno_text.h"
#include "base/log.h"
#include "base/new_file.h"

namespace kvl::launcher {

namespace fs = std::filesystem;

namespace {

// Staging folders "<saves>.adopting-PID" of processes that died mid-copy are taken away.
void RemoveStaleStaging(const fs::path& parent, const std::string& name) {
  const std::string prefix = name + ".adopting-";
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (!entry.starts_with(prefix) || entry.size() == prefix.size() || entry.size() > prefix.size() + 9) continue;
    const std::string digits = entry.substr(prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    if (pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

// Moves every file of from that into does not have yet; the saves the player made meanwhile stay.
void MergeInto(const fs::path& from, const fs::path& into, std::error_code& ec) {
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || ec) continue;
    const fs::path target = into / fs::relative(it->path(), from, ec);
    if (ec || fs::exists(fs::symlink_status(target, ec))) continue;
    fs::create_directories(target.parent_path(), ec);
    if (!ec) fs::rename(it->path(), target, ec);
  }
}

// Leaves the mark that the old saves are still owed. The mark is made new, so a link planted at its
// name is taken away rather than written through to another file; false with the cause when the
// mark could not be written whole.
bool MarkOwed(const fs::path& owed, const fs::path& source, std::string& error) {
  const std::string text = "the old saves of " + source.string() + " are still to be copied here\n";
  const int fd = OpenNewFile(owed.string(), O_WRONLY);
  if (fd < 0) {
    error = ErrnoText(errno);
    return false;
  }
  int failure = WriteAll(fd, text.data(), text.size()) ? 0 : errno;
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0) return true;
  error = ErrnoText(failure);
  std::error_code ignored;
  fs::remove(owed, ignored);
  return false;
}

}  // namespace

void AdoptOldSaves(const fs::path& launchFolder, const fs::path& savesFolder, bool us) {
  std::error_code ec;
  const fs::path parent = savesFolder.parent_path();
  const std::string name = savesFolder.filename().string();
  RemoveStaleStaging(parent, name);
  // A failed copy leaves this mark: the play road then makes the saves folder, yet the old saves are
  // still owed and are copied in at a later start.
  const fs::path owed = parent / (name + ".adoption-failed");
  const bool retry = fs::exists(fs::symlink_status(owed, ec));
  if (!retry && fs::exists(fs::symlink_status(savesFolder, ec))) return;
  std::string launch = launchFolder.string();
  while (launch.size() > 1 && launch.back() == '/') launch.pop_back();
  const fs::path base = fs::path(launch).parent_path();
  const fs::path candidates[] = {base / "kvl-forge" / (us ? "Korvoland" : "Korvoland UK"),
                                 base / "Pelmar" / "saves" / (us ? "us" : "eur")};
  fs::path source;
  for (const fs::path& candidate : candidates) {
    if (fs::is_directory(candidate, ec)) {
      source = candidate;
      break;
    }
  }
  if (source.empty()) return;

  // The copy is made under a staging name and put in place only when whole, so a failed copy never
  // leaves a partial saves folder.
  const fs::path staging = parent / (name + ".adopting-" + std::to_string(getpid()));
  ec.clear();
  fs::create_directories(parent, ec);
  if (!ec) {
    fs::remove_all(staging, ec);
    ec.clear();
    fs::copy(source, staging, fs::copy_options::recursive, ec);
    if (!ec) {
      if (fs::exists(fs::symlink_status(savesFolder, ec)))
        MergeInto(staging, savesFolder, ec);
      else
        fs::rename(staging, savesFolder, ec);
    }
    std::error_code ignored;
    fs::remove_all(staging, ignored);
  }
  if (ec) {
    Log("saves: could not copy \"%s\" to \"%s\": %s", source.c_str(), savesFolder.c_str(), ec.message().c_str());
    std::string markError;
    if (!MarkOwed(owed, source, markError))
      Log("saves: could not write \"%s\" (%s): the old saves are not copied again at a later start", owed.c_str(),
          markError.c_str());
    return;
  }
  std::error_code ignored;
  fs::remove(owed, ignored);
  Log("saves: copied from \"%s\" (the folder earlier builds used; it is left as it was)", source.c_str());
}

}  // namespace kvl::launcher
