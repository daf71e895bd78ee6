// The contact, buddy and ignore lists, and the buddy and ignore files; see the header.
#include <cstdio>
#include <string>

#include "base/log.h"
#include "base/new_file.h"
#include "game/interface/UIInterface.h"
#include "game/save/user_info.h"
#include "game/visits/online_control.h"
#include "host/game_paths.h"
#include "host/tessel_system.h"

namespace {

// A written line holds a name, its line feed and no more than 31 bytes in all.
constexpr size_t kLongestName = 30;
// ReadNames gathers at most this many characters for a line; one more before the line feed ends
// the reading.
constexpr size_t kLongestLine = 31;
// The most names a list file gives: the room's size.
constexpr size_t kMostNames = 256;

// WriteNames narrows each unit to one byte, so a unit above 255 would be lost, and a line feed
// inside a name would read back as two names.
bool Writable(const std::u16string& name) {
  if (name.size() > kLongestName) return false;
  for (char16_t unit : name)
    if (unit > 255 || unit == u'\n') return false;
  return true;
}

// Writes the whole list to a temporary file and renames it into place only when every step worked,
// so a failed save leaves the earlier list as it was. A name that doesn't fit is logged and
// skipped, and doesn't make the save fail.
bool WriteNames(const std::string& host, const std::vector<std::u16string>& names, const char* kind) {
  if (host.empty()) return false;
  // Made new, so a link planted at the temporary name is removed, not written through.
  const std::string temporary = host + ".tmp";
  std::FILE* file = kvl::OpenNewStream(temporary);
  if (!file) return false;
  bool ok = true;
  for (const std::u16string& name : names) {
    if (!Writable(name)) {
      kvl::Log("online: chat: a name of %zu characters left out of the %s file: it does not fit a line", name.size(), kind);
      continue;
    }
    std::string line(name.begin(), name.end());
    line += '\n';
    // The write stands before "&& ok", so later names are still written after a failure, while the
    // failure itself is kept.
    ok = std::fwrite(line.data(), 1, line.size(), file) == line.size() && ok;
  }
  // Buffered bytes may reach the disk only at the close, so its result counts as well. It is
  // called first so that the file is closed even when ok is already false.
  ok = std::fclose(file) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), host.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// Every name of the file, one a line, up to the first line too long to have been written; no more
// names than a room holds, as the file may have been made by hand.
std::vector<std::u16string> ReadNames(const std::string& host, const char* kind) {
  std::vector<std::u16string> names;
  // A missing file and an empty path both give an empty list; callers can't tell them from a file
  // without names.
  std::FILE* file = host.empty() ? nullptr : std::fopen(host.c_str(), "rb");
  if (!file) return names;
  std::u16string line;
  // Tells whether characters have gathered since the last line feed. It lets "ann\nbob" give two
  // names though the last line isn't ended, while "ann\n" gives one and no empty name after it.
  bool any = false;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    // Tested only once another character has been read, so a file with exactly 256 ended names is
    // read without the log line.
    if (names.size() == kMostNames) {
      kvl::Log("online: chat: the %s file holds more than %zu names; the rest are not read", kind, kMostNames);
      break;
    }
    if (c == '\n') {
      names.push_back(line);
      line.clear();
      any = false;
      continue;
    }
    // The overlong line is dropped, not cut short, and the names before it are kept.
    if (line.size() == kLongestLine) {
      line.clear();
      any = false;
      break;
    }
    line.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    any = true;
  }
  if (any) names.push_back(line);
  std::fclose(file);
  return names;
}

}  // namespace

// ---- the data ----

int NocaseNameLess::Compare(const std::u16string& a, const std::u16string& b) {
  // The length is the longer name's plus one, so the terminator takes part. For "ann" and "anna"
  // up to 5 units are compared, and the fourth, terminator against "a", puts "ann" first. Names
  // that differ only in case compare equal.
  return NS_Tessel::_wcsnicmp(a.c_str(), b.c_str(), (a.size() > b.size() ? a.size() : b.size()) + 1);
}

bool NocaseNameLess::operator()(const std::u16string& a, const std::u16string& b) const { return Compare(a, b) < 0; }

// Puts every field back to its empty start and returns the object itself.
OnlineChatData* OnlineChatData::Construct() {
  mLastTold.clear();
  mReplyName.clear();
  mContacts.clear();
  mBuddies.clear();
  mIgnore.clear();
  mEarmuffs = 0;
  mAway = 0;
  mPending.clear();
  return this;
}

void OnlineChatData::Destruct(bool) {
  mPending.clear();
  mIgnore.clear();
  mBuddies.clear();
  mContacts.clear();
  mReplyName.clear();
  mLastTold.clear();
}

// ---- status and the panel ----

int32_t COnlineControl::GetDataForUser(const char16_t* name) const {
  // A null name is looked up as an empty one.
  const std::u16string key = name ? name : u"";
  int32_t status = 0;
  auto buddy = mChatData.mBuddies.find(key);
  if (buddy != mChatData.mBuddies.end()) {
    // The online and in-park bits are set only together with the buddy bit, as they come from the
    // buddy's entry. The ignored bit is added independently, so 0 means neither buddy nor ignored.
    status = kStatusBuddy;
    if (buddy->second.online) status |= kStatusOnline;
    if (buddy->second.inPark) status |= kStatusInPark;
  }
  if (mChatData.mIgnore.count(key)) status |= kStatusIgnored;
  return status;
}

bool COnlineControl::IsThisMe(const char16_t* text) const {
  return NocaseNameLess::Equal(text ? text : u"", mOwnName);
}

bool COnlineControl::AddBuddy(const char16_t* name, int32_t flags) {
  const std::u16string key = name ? name : u"";
  const BuddyFlags value{static_cast<uint8_t>((flags & kStatusOnline) ? 1 : 0),
                         static_cast<uint8_t>((flags & kStatusInPark) ? 1 : 0)};
  auto [at, added] = mChatData.mBuddies.try_emplace(key, value);
  // try_emplace leaves an existing entry alone, so its flags are replaced here. The return value
  // is true only for a new buddy.
  if (!added) at->second = value;
  // Worked out after the map has changed, so the buddy list and the contact list both get the new
  // status.
  const int32_t status = GetDataForUser(key.c_str());
  Show("add-buddy", key.c_str(), status);
  gUIInterface.OnlineAddBuddy(key.c_str(), status);
  Show("update-contact", key.c_str(), status);
  gUIInterface.OnlineUpdateContact(key.c_str(), status);
  return added;
}

void COnlineControl::RemoveBuddy(const char16_t* name) {
  const std::u16string key = name ? name : u"";
  mChatData.mBuddies.erase(key);
  Show("remove-buddy", key.c_str(), 0);
  gUIInterface.OnlineRemoveBuddy(key.c_str());
  // The entry is already gone, so the buddy, online and in-park bits are clear; the ignored bit
  // may remain.
  const int32_t status = GetDataForUser(key.c_str());
  Show("update-contact", key.c_str(), status);
  gUIInterface.OnlineUpdateContact(key.c_str(), status);
}

// The row is added with status 0. The status from GetDataForUser reaches it through a later
// update, such as UpdateUser or UpdateUserList.
void COnlineControl::AddContact(const char16_t* name, int32_t) {
  const std::u16string key = name ? name : u"";
  Show("add-contact", key.c_str(), 0);
  gUIInterface.OnlineAddContact(key.c_str(), 0);
  mChatData.mContacts.insert(key);
}

void COnlineControl::RemoveContact(const char16_t* name) {
  const std::u16string key = name ? name : u"";
  Show("remove-contact", key.c_str(), 0);
  gUIInterface.OnlineRemoveContact(key.c_str());
  mChatData.mContacts.erase(key);
}

// The status is looked up under name, while the panel is given shown; contactList picks which of
// the two lists is updated.
void COnlineControl::UpdateUser(const char16_t* name, const char16_t* shown, bool contactList) {
  const int32_t status = GetDataForUser(name);
  Show(contactList ? "update-contact" : "update-buddy", shown, status);
  if (contactList)
    gUIInterface.OnlineUpdateContact(shown, status);
  else
    gUIInterface.OnlineUpdateBuddy(shown, status);
}

void COnlineControl::UpdateBuddyFromArgument(const ChatRecord& record) {
  // Field 1 holds the name, so a shorter record is ignored.
  if (record.size() < 2) return;
  UpdateUser(record[1].wide.c_str(), record[1].wide.c_str(), false);
}

// Hands every contact to the panel again with its current status; rows already there are not
// removed here.
void COnlineControl::UpdateUserList() {
  for (const std::u16string& contact : mChatData.mContacts) {
    const int32_t status = GetDataForUser(contact.c_str());
    Show("add-contact", contact.c_str(), status);
    gUIInterface.OnlineAddContact(contact.c_str(), status);
  }
}

void COnlineControl::UpdateBuddyList() {
  for (const auto& [name, flags] : mChatData.mBuddies) {
    const int32_t status = GetDataForUser(name.c_str());
    Show("add-buddy", name.c_str(), status);
    gUIInterface.OnlineAddBuddy(name.c_str(), status);
  }
}

void COnlineControl::UpdateBuddyListToServer() {
  for (const auto& [name, flags] : mChatData.mBuddies) OnlineChatLinkInUse().ChatAddBuddy(mChat, name);
}

void COnlineControl::UpdateIgnoreListToServer() {
  for (const std::u16string& name : mChatData.mIgnore) OnlineChatLinkInUse().ChatIgnore(mChat, name);
}

// ---- the files ----

std::string COnlineControl::ListFilePath(const char* suffix) const {
  // The file layer takes the low byte of each unit, up to the first that is 0.
  std::string name;
  for (char16_t unit : mOwnName) {
    const auto byte = static_cast<unsigned char>(unit & 0xFF);
    // A 0 byte ends the name, also when only the low half of a unit is 0, and at most 512 bytes
    // are taken.
    if (byte == 0 || name.size() == 512) break;
    name.push_back(static_cast<char>(byte));
  }
  // The chat name must name one file in the online folder and nothing else.
  if (name.empty()) return {};
  for (unsigned char c : name)
    if (c == ':' || c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return {};
  const XnDynamicStringTemplate<char> folder = NarrowPath(UserInfo()->ReturnOnlinePath());
  // A colon joins the folder and the name, which is one reason a colon in the name is refused
  // above. The name "ann" with ".bud" ends in ":ann.bud".
  return std::string(folder.m_text ? folder.m_text : "") + ":" + name + suffix;
}

// Returns 0 only when there is no chat. An unusable name or a missing file still gives 1, with no
// buddies added. The names go in with flags 0, so they show as neither online nor in the park
// until that is reported. Telling the server is left to UpdateBuddyListToServer.
int32_t COnlineControl::LoadBuddy(const char*) {
  if (!mChat) return 0;
  const std::string path = ListFilePath(".bud");
  if (path.empty()) return 1;
  for (const std::u16string& name : ReadNames(kvl::GamePathForReading(path.c_str()), "buddy")) AddBuddy(name.c_str(), 0);
  return 1;
}

int32_t COnlineControl::LoadIgnore(const char*) {
  if (!mChat) return 0;
  const std::string path = ListFilePath(".ign");
  if (path.empty()) return 1;
  for (const std::u16string& name : ReadNames(kvl::GamePathForReading(path.c_str()), "ignore")) {
    // A name already in the list skips IgnoreOn but is still sent to the server below.
    if (!mChatData.mIgnore.count(name)) IgnoreOn(name.c_str());
    OnlineChatLinkInUse().ChatIgnore(mChat, name);
  }
  return 1;
}

bool COnlineControl::SaveBuddy(const char*) {
  const std::string path = ListFilePath(".bud");
  if (path.empty()) return false;
  std::vector<std::u16string> names;
  // Only the names are saved; the online and in-park flags hold for the session, and LoadBuddy
  // starts them at 0.
  for (const auto& [name, flags] : mChatData.mBuddies) names.push_back(name);
  return WriteNames(kvl::GamePathForWriting(path.c_str()), names, "buddy");
}

bool COnlineControl::SaveIgnore(const char*) {
  const std::string path = ListFilePath(".ign");
  if (path.empty()) return false;
  std::vector<std::u16string> names(mChatData.mIgnore.begin(), mChatData.mIgnore.end());
  return WriteNames(kvl::GamePathForWriting(path.c_str()), names, "ignore");
}

// A null control counts as a failed save.
bool OnlineSaveBuddy(COnlineControl* control, const char* folder) { return control && control->SaveBuddy(folder); }
bool OnlineSaveIgnore(COnlineControl* control, const char* folder) { return control && control->SaveIgnore(folder); }
