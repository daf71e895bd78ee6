#include "game/postcards/outbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>

#include "base/log.h"
#include "base/new_file.h"
#include "game/shell/korvoland.h"
#include "host/arena.h"
#include "host/file_handles.h"
#include "host/game_paths.h"
#include "host/msl.h"

namespace fs = std::filesystem;

namespace {

using kvl::WriteAll;

const std_list_uint::Node* NodeAt(uint32_t offset) {
  return reinterpret_cast<const std_list_uint::Node*>(kvl::ArenaBase() + offset);
}

void Append(std_list_uint::List* list, uint32_t value) {
  uint32_t at = 0;
  std_list_uint::Insert(&at, list, std_list_uint::HeaderOf(list), value);
}

// A decimal line: blanks, an optional sign, digits; 0 without digits; held to the 32-bit signed range.
uint32_t Number(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
  int64_t value = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    value = value * 10 + (line[i] - '0');
    if (value > 0x80000000LL) value = 0x80000000LL;
  }
  if (negative) value = -value;
  value = std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

std::string Hex8(uint32_t number) {
  char name[16];
  std::snprintf(name, sizeof name, "%08x", number);
  return name;
}

std::string HostForWriting(const std::string& gamePath) { return kvl::GamePathForWriting(gamePath.c_str()); }
std::string HostForReading(const std::string& gamePath) { return kvl::GamePathForReading(gamePath.c_str()); }

// Writes a file under a temporary name made new beside it (never through a link or another name
// planted there), checks every write and the close, forces it to the disk and renames it over the
// file; the old file stays whole when anything fails.
bool WriteReplacing(const std::string& hostPath, const std::function<bool(int)>& fill) {
  if (hostPath.empty()) return false;
  const std::string temporary = hostPath + ".new";
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool whole = fill(fd) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !whole || std::rename(temporary.c_str(), hostPath.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  const size_t slash = hostPath.rfind('/');
  const int folder = ::open(slash == std::string::npos ? "." : hostPath.substr(0, slash + 1).c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

bool CopyInto(int to, const std::string& from) {
  const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return false;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(source, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (!WriteAll(to, buffer, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  ::close(source);
  return ok;
}

// How a picture reached the outbox: renamed (one file system) or copied (the source is still there).
enum class Placed { kNot, kRenamed, kCopied };

Placed PlacePicture(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return Placed::kNot;
  if (std::rename(from.c_str(), to.c_str()) == 0) return Placed::kRenamed;
  if (errno != EXDEV) return Placed::kNot;
  return WriteReplacing(to, [&from](int fd) { return CopyInto(fd, from); }) ? Placed::kCopied : Placed::kNot;
}

}  // namespace

// ---- Small text files ----

std::vector<std::string> ReadOutboxLines(const std::string& hostPath, size_t longest, size_t most) {
  std::vector<std::string> lines;
  std::FILE* file = std::fopen(hostPath.c_str(), "rb");
  if (!file) return lines;
  // The file lies in the player's folder and may have been made or grown by hand: it is read a piece
  // at a time, and no further than the lines that are kept.
  std::string line;
  bool tooLong = false, more = false;
  char buffer[4096];
  for (size_t n; !tooLong && !more && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    for (size_t i = 0; i < n; ++i) {
      if (lines.size() == most) {
        more = true;
        break;
      }
      if (buffer[i] != '\n') {
        line.push_back(buffer[i]);
        if (line.size() > longest) {
          tooLong = true;
          break;
        }
        continue;
      }
      lines.push_back(line);
      line.clear();
    }
  }
  if (!tooLong && !more && !line.empty()) {
    if (lines.size() == most)
      more = true;
    else
      lines.push_back(line);
  }
  std::fclose(file);
  if (more) kvl::LogRawF("outbox: %s holds more than %zu lines; the rest are not read\n", hostPath.c_str(), most);
  return lines;
}

bool ReplaceOutboxFile(const std::string& hostPath, const std::string& bytes) {
  return WriteReplacing(hostPath, [&bytes](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); });
}

std::string OutboxNarrow(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out.push_back(static_cast<char>(*text & 0xFF));
  return out;
}

// ---- Outbox ----

Outbox::~Outbox() {
  for (std_list_uint::List* list : {mMessages, mToSend, mToDelete}) {
    if (!list) continue;
    std_list_uint::Clear(list);
    kvl::ArenaFree(list);
  }
  mMessages = mToSend = mToDelete = nullptr;
  ReleaseOutboxEmail(mEmail);
  mEmail = nullptr;
}

bool Outbox::MakeLists() {
  for (std_list_uint::List** list : {&mMessages, &mToSend, &mToDelete}) {
    if (*list) continue;
    *list = static_cast<std_list_uint::List*>(kvl::ArenaAllocZeroed(sizeof(std_list_uint::List)));
    if (!*list) return false;
    std_list_uint::Construct(*list);
  }
  return true;
}

std::vector<uint32_t> Outbox::Numbers(const std_list_uint::List* list) {
  std::vector<uint32_t> out;
  if (!list) return out;
  uint32_t node = list->first;
  for (uint32_t i = 0; i < list->count; ++i) {
    out.push_back(NodeAt(node)->value);
    node = NodeAt(node)->next;
  }
  return out;
}

std::string Outbox::DataPath(uint32_t number) const { return mFolder + ":" + Hex8(number) + ".dat"; }
std::string Outbox::PicturePath(uint32_t number) const { return mFolder + ":" + Hex8(number) + ".jpg"; }

bool Outbox::Load(const char16_t* slotFolder) {
  if (!MakeLists()) return false;
  for (std_list_uint::List* list : {mMessages, mToSend, mToDelete}) std_list_uint::Clear(list);
  mCursor = 0;
  mLeaving.clear();
  mFolder = OutboxNarrow(slotFolder) + ":outbox";
  const std::string index = HostForReading(IndexPath());
  std::error_code ec;
  if (!fs::is_regular_file(index, ec)) {
    const std::string folder = HostForWriting(mFolder);
    if (folder.empty()) return false;
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
  }
  std_list_uint::List* sections[3] = {mMessages, mToDelete, mToSend};
  int section = 0;
  bool full = false;
  for (const std::string& line : ReadOutboxLines(index, 127, 3 * kOutboxMostMails + 2)) {
    if (line.empty()) {
      if (++section == 3) break;
      continue;
    }
    if (sections[section]->count == kOutboxMostMails) {
      full = true;
      continue;
    }
    Append(sections[section], Number(line));
  }
  if (full) kvl::LogRawF("outbox: the index names more than %zu mails in a list; the rest are left out\n", kOutboxMostMails);
  // A mail whose files are gone (an older build removed them before saving the index, and stopped in
  // between) would take a row that shows nothing and stop every send behind it: it is left out, and
  // the next index written no longer names it.
  for (uint32_t number : Queue()) {
    if (fs::is_regular_file(HostForReading(DataPath(number)), ec) &&
        fs::is_regular_file(HostForReading(PicturePath(number)), ec))
      continue;
    kvl::LogRawF("outbox: mail %s is named by the index but its files are gone; left out\n", Hex8(number).c_str());
    for (std_list_uint::List* list : {mMessages, mToSend, mToDelete}) std_list_uint::Remove(list, number);
  }
  return true;
}

bool Outbox::Save() {
  if (mFolder.empty()) return false;
  std::string text;
  const auto put = [&text](const std::vector<uint32_t>& numbers) {
    for (uint32_t n : numbers) text += std::to_string(static_cast<int32_t>(n)) + "\n";
  };
  put(Queue());
  text += "\n";
  put(DeleteList());
  text += "\n";
  put(SendList());
  const std::string host = HostForWriting(IndexPath());
  if (!ReplaceOutboxFile(host, text)) {
    kvl::LogRawF("outbox: the index %s could not be written\n", IndexPath().c_str());
    return false;
  }
  for (uint32_t number : mLeaving) DeleteMail(number);
  mLeaving.clear();
  return true;
}

bool Outbox::WriteMailData() {
  if (!MakeLists() || mFolder.empty()) return false;
  const std::vector<uint32_t> queue = Queue();
  // No more mails are kept than the next login reads back.
  if (queue.size() >= kOutboxMostMails) {
    kvl::LogRawF("outbox: the outbox holds %zu mails; no more can be queued\n", queue.size());
    return false;
  }
  const uint32_t number = queue.empty() ? 0 : queue.back() + 1;
  const std::string data = HostForWriting(DataPath(number));
  const std::string picture = HostForWriting(PicturePath(number));
  if (data.empty() || picture.empty()) return false;
  // A mail of this number that left before may still wait for its files to go; the new mail's files
  // take their place, and the next index written must not take them away.
  mLeaving.erase(std::remove(mLeaving.begin(), mLeaving.end(), number), mLeaving.end());
  int32_t now = processinstruction_callee::Time(nullptr);
  if (const processinstruction_callee::Tm* tm = processinstruction_callee::LocalTime(&now)) {
    mDay = tm->dayOfMonth;
    mMonth = tm->month + 1;
    mYear = tm->year + 1900;
  }
  std::string text = std::to_string(mDay) + "\n" + std::to_string(mMonth) + "\n" + std::to_string(mYear) + "\n" +
                     sender + "\n" + subject + "\n";
  for (const std::string& to : recipients) text += to + "\n";
  // A mail is queued only whole: its data, its picture and the index that lists it. Until the index
  // names it, what was written for it is taken back on a failure and the picture stays where it was.
  if (!ReplaceOutboxFile(data, text)) {
    kvl::LogRawF("outbox: the mail %s could not be written\n", DataPath(number).c_str());
    return false;
  }
  const Placed placed = PlacePicture(picturePath, picture);
  if (placed == Placed::kNot) {
    kvl::LogRawF("outbox: the picture %s could not be moved into the outbox\n", picturePath.c_str());
    ::unlink(data.c_str());
    return false;
  }
  Append(mMessages, number);
  Append(mToSend, number);
  std_list_uint::Sort(mToSend);
  std_list_uint::Unique(mToSend);
  if (!Save()) {
    std_list_uint::Remove(mToSend, number);
    std_list_uint::Remove(mMessages, number);
    ::unlink(data.c_str());
    if (placed == Placed::kCopied)
      ::unlink(picture.c_str());
    else if (std::rename(picture.c_str(), picturePath.c_str()) != 0)
      kvl::LogRawF("outbox: the picture %s could not be put back\n", picturePath.c_str());
    return false;
  }
  if (placed == Placed::kCopied) ::unlink(picturePath.c_str());
  picturePath = picture;
  return true;
}

bool Outbox::ReadMailData(uint32_t number) {
  const std::string host = HostForReading(DataPath(number));
  std::error_code ec;
  if (!fs::is_regular_file(host, ec)) return false;
  const std::vector<std::string> lines = ReadOutboxLines(host, 255, 5 + kMailMostRecipients);
  const auto line = [&lines](size_t i) { return i < lines.size() ? lines[i] : std::string(); };
  mDay = static_cast<int32_t>(Number(line(0)));
  mMonth = static_cast<int32_t>(Number(line(1)));
  mYear = static_cast<int32_t>(Number(line(2)));
  sender = line(3);
  subject = line(4);
  recipients.clear();
  for (size_t i = 5; i < lines.size(); ++i) recipients.push_back(lines[i]);
  picturePath = HostForWriting(PicturePath(number));
  return true;
}

void Outbox::DeleteMail(uint32_t number) {
  outboxdel_callee::Unlink(DataPath(number).c_str());
  outboxdel_callee::Unlink(PicturePath(number).c_str());
}

bool Outbox::ReadAt(uint32_t position) {
  const std::vector<uint32_t> queue = Queue();
  return position < queue.size() && ReadMailData(queue[position]);
}

bool Outbox::First() {
  mCursor = 0;
  if (QueueCount() == 0) return false;
  return ReadAt(0);
}

bool Outbox::Next() {
  if (QueueCount() == 0) return false;
  if (++mCursor >= QueueCount()) {
    mCursor = 0;
    return false;
  }
  return ReadAt(mCursor);
}

bool Outbox::CurrentNumber(uint32_t* number) const {
  const std::vector<uint32_t> queue = Queue();
  if (mCursor >= queue.size()) return false;
  *number = queue[mCursor];
  return true;
}

void Outbox::Mark(std_list_uint::List* marks) const {
  uint32_t number = 0;
  if (!marks || !CurrentNumber(&number)) return;
  Append(marks, number);
  std_list_uint::Sort(marks);
  std_list_uint::Unique(marks);
}

void Outbox::MarkToSend() { Mark(mToSend); }
void Outbox::MarkToDelete() { Mark(mToDelete); }

bool Outbox::Delete() {
  if (!MakeLists()) return false;
  const std::vector<uint32_t> going = DeleteList(), queue = Queue(), send = SendList();
  for (uint32_t number : going) {
    std_list_uint::Remove(mToSend, number);
    std_list_uint::Remove(mMessages, number);
  }
  std_list_uint::Clear(mToDelete);
  const size_t waiting = mLeaving.size();
  mLeaving.insert(mLeaving.end(), going.begin(), going.end());
  // The index goes first and the files after it: a stop in between leaves files no index names, never
  // an index naming files that are gone. An index that cannot be written keeps every marked mail.
  if (!Save()) {
    mLeaving.resize(waiting);
    const auto refill = [](std_list_uint::List* list, const std::vector<uint32_t>& numbers) {
      std_list_uint::Clear(list);
      for (uint32_t number : numbers) Append(list, number);
    };
    refill(mMessages, queue);
    refill(mToSend, send);
    refill(mToDelete, going);
  }
  return First();
}

// ---- Address book ----

namespace {
const std::string kNoAddress;
}

bool AddressBook::Load(const char16_t* slotFolder) {
  mEntries.clear();
  mPosition = 0;
  const std::string host = HostForReading(OutboxNarrow(slotFolder) + ":addrbook.dat");
  std::error_code ec;
  const bool opened = fs::is_regular_file(host, ec);
  if (opened) mEntries = ReadOutboxLines(host, 127, kAddressBookMost);
  mEntries.push_back(gOnlineConfig.complainEmail);
  Tidy();
  return opened;
}

bool AddressBook::Save(const char16_t* slotFolder) const {
  std::string text;
  for (const std::string& entry : mEntries) text += entry + "\n";
  return ReplaceOutboxFile(HostForWriting(OutboxNarrow(slotFolder) + ":addrbook.dat"), text);
}

void AddressBook::Tidy() {
  std::sort(mEntries.begin(), mEntries.end());
  mEntries.erase(std::unique(mEntries.begin(), mEntries.end()), mEntries.end());
}

int32_t AddressBook::Add(const std::string& address) {
  // A full book takes no new address (the next login would not read it back); one it holds is found.
  if (Count() >= static_cast<int32_t>(kAddressBookMost) &&
      !std::binary_search(mEntries.begin(), mEntries.end(), address)) {
    kvl::LogRawF("outbox: the address book holds %d addresses; no more are kept\n", Count());
    return -1;
  }
  mEntries.push_back(address);
  Tidy();
  return static_cast<int32_t>(std::lower_bound(mEntries.begin(), mEntries.end(), address) - mEntries.begin());
}

bool AddressBook::Remove(int32_t index) {
  if (index < 0 || index >= Count()) return false;
  mEntries.erase(mEntries.begin() + index);
  return true;
}

const std::string& AddressBook::At(int32_t index) const {
  return index >= 0 && index < Count() ? mEntries[static_cast<size_t>(index)] : kNoAddress;
}

const std::string& AddressBook::First() {
  mPosition = 0;
  return Next();
}

const std::string& AddressBook::Next() {
  if (mPosition >= Count()) return kNoAddress;
  return mEntries[static_cast<size_t>(mPosition++)];
}
