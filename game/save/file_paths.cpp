/*
 * Holds the game's folder paths and language choice in globals, and builds file opening, path
 * lookup and folder deletion on them. FS_ReadRegistry fills gKVFileInfo; FS_ReadLanguageRegistry
 * then sets the language globals, the text id and the code page together. KVFile_Open tries the
 * resource storages before the plain game path and hands out a CFile that the caller owns until
 * KVFile_Close. FS_FindFilePath goes through that same open, and FS_DelTree works only below the
 * configured user folder.
 */
#include "game/save/file_paths.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/config.h"
#include "game/game_text.h"
#include "game/resource_manager.h"
#include "game/shell/game_object.h"
#include "host/code_pages.h"
#include "host/dir_listing.h"
#include "host/game_paths.h"
#include "host/kells_core.h"
#include "studio/QdFile.h"

CSYS_KVFileInfo gKVFileInfo;
uint32_t gKVDialogLanguageBits = 1;
char gLanguageName[1024] = "English";

namespace {

// A row's position gives its bit: French at index 1 is bit value 2. Moving a row therefore changes
// which language a value of gKVDialogLanguageBits selects.
struct LanguageEntry {
  const char* name;
  uint32_t id;
};
// Indexed by bit number.
constexpr LanguageEntry kLanguages[16] = {
    {"English", 0x809},   {"French", 0x40C},  {"German", 0x007},  {"Spanish", 0x00A},
    {"Swedish", 0x01D},   {"Italian", 0x010}, {"Dutch", 0x013},   {"Polish", 0x015},
    {"Danish", 0x006},    {"Japanese", 0x011}, {"TraditionalChinese", 0x404}, {"SimplifiedChinese", 0x804},
    {"Thai", 0x41E},      {"Korean", 0x412},  {"Hebrew", 0x40D},  {"American", 0x409},
};

std::string WithSeparator(std::string path) {
  if (path.empty() || path.back() != ':') path += ':';
  return path;
}

// Case and diacritics do not count, as the Mac's string compare says.
bool SameName(const char* a, const char* b) {
  // EqualString takes Pascal strings, a length byte followed by the text, so each name is cut to
  // the 255 bytes that one byte can count.
  unsigned char pa[256], pb[256];
  const size_t la = std::min<size_t>(std::strlen(a), 255), lb = std::min<size_t>(std::strlen(b), 255);
  pa[0] = static_cast<unsigned char>(la);
  pb[0] = static_cast<unsigned char>(lb);
  std::memcpy(pa + 1, a, la);
  std::memcpy(pb + 1, b, lb);
  return EqualString(pa, pb, 0, 0) != 0;
}

CKVResourceManager* Resources() { return gGame.resourceManager; }

bool HasResources() {
  CKVResourceManager* m = Resources();
  return m && m->Resources() && m->Resources()->GetCount() > 0;
}

}  // namespace

void CSYS_KVFileInfo::SetLevelPath(const char* name) {
  // The joined text is fixed at this moment: a later SetDataPath does not move the level path. A
  // null name leaves the data folder with its trailing ":".
  mLevelPath = (WithSeparator(GetDataPath()) + (name ? name : "")).c_str();
}

void CSYS_KVFileInfo::SetLanguagePath(const char* name) {
  mLanguagePath = (WithSeparator(GetDataPath()) + (name ? name : "")).c_str();
}

int FS_ReadRegistry() {
  gKVFileInfo.SetLocalPath(QdFile_GetProjectDir());
  // The data path must be set before the next two calls, which build "data:levels" and
  // "data:language:default" from it. With it still empty they would give ":levels" and
  // ":language:default".
  gKVFileInfo.SetDataPath("data");
  gKVFileInfo.SetLevelPath("levels");
  gKVFileInfo.SetLanguagePath("language:default");
  return 0;
}

uint32_t KVConvertKVLangDefs(uint32_t bits) {
  // Bit 0 is left to the fallback, which is the same id as row 0. A value of 4 matches bit 2 and
  // gives 0x007, while 6 has two bits set, matches no row and gives 0x809.
  for (int bit = 1; bit < 16; ++bit)
    if (bits == (1u << bit)) return kLanguages[bit].id;
  return 0x809;
}

int FS_ReadLanguageRegistry() {
  // English stands when the folder cannot be searched or its first entry matches no name in the
  // table.
  uint32_t bits = 1;
  std::string pattern = WithSeparator(QdFile_GetProjectDir());
  pattern = WithSeparator(pattern + "data:language") + "*";
  NS_Tessel::WIN32_FIND_DATAA data{};
  NS_Tessel::HANDLE search = NS_Tessel::FindFirstFile(pattern.c_str(), &data);
  if (search != NS_Tessel::INVALID_HANDLE_VALUE) {
    for (int i = 0; i < 16; ++i)
      if (SameName(data.cFileName, kLanguages[i].name)) {
        bits = 1u << i;
        break;
      }
    NS_Tessel::FindClose(search);
  }
  gKVDialogLanguageBits = bits;
  // The loop ends because bits holds exactly one set bit by now: 4, for example, stops at index 2,
  // German.
  int index = 0;
  while (!(bits & (1u << index))) ++index;
  const uint32_t id = bits == 1 ? 0x809 : KVConvertKVLangDefs(bits);
  std::snprintf(gLanguageName, sizeof gLanguageName, "%s", kLanguages[index].name);
  gText.SetLanguageId(static_cast<int32_t>(id));
  kvl::UseCodePageOfLanguage(id);
  return 0;
}

const char* FS_DataPath() {
  // Until FS_ReadRegistry has run the stored path is empty, and the fixed name stands in for it.
  const char* path = gKVFileInfo.GetDataPath();
  return *path ? path : "data";
}

wml::FileSystem::CFile* KVFile_Open(const char* path, const char* /*mode*/) {
  if (!path) return nullptr;
  auto* file = new wml::FileSystem::CFile;
  if (CKVResourceManager* manager = Resources()) {
    CKVBaseResource* current = manager->pGetCurrentResource();
    // The storage that served the last found file is tried first, then the whole current resource,
    // then the manager; the first that opens the file wins.
    if (current && current->pGetLastFoundFileStorage()) {
      std::string name = path, root = current->Root(), qualified;
      if (QualifyFilename(name, root, qualified) &&
          current->OpenQualifiedFile(*file, qualified.c_str(), current->pGetLastFoundFileStorage()))
        return file;
    }
    if (current && current->OpenFile(*file, path, kKVReadMode)) return file;
    if (manager->OpenFile(*file, path)) return file;
  }
  // A run with no resources registered yet (start-up, tools, tests) reads the game path directly.
  if (!HasResources()) {
    void* handle = nullptr;
    // QdFile_Open supplies its own file object through the handle, so the unused one is deleted
    // and the caller still owns just one.
    if (QdFile_Open(handle, path, wml::FileSystem::kModeRead | wml::FileSystem::kModeShareRead) == 0 && handle) {
      delete file;
      return static_cast<wml::FileSystem::CFile*>(handle);
    }
  }
  delete file;
  return nullptr;
}

// Unlike fread, the result counts bytes and not items: size 4 and count 10, read in full, give 40.
int32_t KVFile_Read(void* buffer, uint32_t size, uint32_t count, wml::FileSystem::CFile* file) {
  if (!file || !file->GetAccessClass()) return -1;
  return file->Read(buffer, size * count);
}

int32_t KVFile_Seek(wml::FileSystem::CFile* file, int32_t offset, int32_t origin) {
  if (!file || origin < 0 || origin > 2) return 1;
  return file->Seek(static_cast<uint32_t>(offset), static_cast<uint32_t>(origin)) < 0 ? 1 : 0;
}

int32_t KVFile_Size(wml::FileSystem::CFile* file) { return file ? file->GetSize() : -1; }

int32_t KVFile_Close(wml::FileSystem::CFile* file) {
  if (file) {
    file->Close();
    delete file;
  }
  return 0;
}

void FS_AddDirectorySeparator(XnDynamicStringTemplate<char>& path) {
  // The length is tested first because an empty path has no last character to look at; it becomes
  // ":" alone.
  if (path.Length() == 0 || path.m_text[path.Length() - 1] != ':') path += ':';
}

bool FS_IsSubDirectory(const wml::FileSystem::CFileInfo& info) {
  return (info.attributes & wml::FileSystem::kAttribFolder) && info.name[0] != '.';
}

bool FS_IsWadFile(const wml::FileSystem::CFileInfo& info) {
  // The entry's name as the finder gave it: its long form when it has one.
  const char* name = info.namePtr ? info.namePtr : info.name;
  // The short name is a fixed array that may be filled to its end, so its length is bounded by the
  // array size.
  const size_t n = info.namePtr ? std::strlen(name) : strnlen(info.name, sizeof info.name);
  return n >= 4 && strcasecmp(name + n - 4, ".wad") == 0;
}

bool FS_FindFilePath(const char* name, char* out, uint32_t size) {
  // Opening proves that the file can be found. The last-found storage is asked for only after
  // this, so the order must stay.
  wml::FileSystem::CFile* file = KVFile_Open(name, "rb");
  if (!file) return false;
  KVFile_Close(file);
  CKVBaseResource* current = Resources() ? Resources()->pGetCurrentResource() : nullptr;
  if (!current) {
    if (HasResources()) return false;
    if (out && size) std::snprintf(out, size, "%s", name);  // read directly, so the game path is the path
    return true;
  }
  std::string path = name, root = current->Root(), qualified;
  if (!QualifyFilename(path, root, qualified) || !current->pGetLastFoundFileStorage()) return false;
  char full[1024] = {};
  if (current->pGetLastFoundFileStorage()->FullPath(full, qualified.c_str(), sizeof full) != 0) return false;
  // With no buffer or a size of 0 the function still answers whether the file was found.
  if (out && size) std::snprintf(out, size, "%s", full);
  return true;
}

namespace {

void DeleteTree(const std::filesystem::path& folder) {
  std::error_code ec;
  // Each increment sets ec afresh, so an entry that could not be removed does not end the walk;
  // only a failed step does.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    // The status is that of the entry itself, so a link to a folder is not taken for a folder and
    // the recursion stays inside the tree.
    const std::filesystem::file_status status = std::filesystem::symlink_status(it->path(), ec);
    if (ec) continue;
    if (std::filesystem::is_directory(status))
      DeleteTree(it->path());
    else
      std::filesystem::remove(it->path(), ec);  // a link goes, its target stays
  }
  std::filesystem::remove(folder, ec);  // refused while "." entries remain
}

}  // namespace

void FS_DelTree(const char* path) {
  if (!path) return;
  const kvl::PathParts parts = kvl::SplitGamePath(path);
  // A path with no parts would name the user folder itself, so it is refused before parts.back()
  // is used.
  if (parts.empty() || !kvl::SafeParts(parts)) return;
  // A link named by the path goes itself, wherever it points (a player's folder may be one).
  const kvl::PathParts parentParts(parts.begin(), parts.end() - 1);
  const std::filesystem::path parent =
      parentParts.empty() ? kvl::config().userFolder : kvl::FindUnder(kvl::config().userFolder, parentParts);
  if (!parent.empty()) {
    const std::filesystem::path child = kvl::FindChild(parent, parts.back());
    std::error_code linkError;
    if (!child.empty() && std::filesystem::is_symlink(std::filesystem::symlink_status(child, linkError))) {
      std::filesystem::remove(child, linkError);
      return;
    }
  }
  const std::filesystem::path folder = kvl::FindUnder(kvl::config().userFolder, parts);
  if (folder.empty()) return;
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::symlink_status(folder, ec);
  if (ec) return;
  // A path that names a plain file meets neither test and is left in place.
  if (std::filesystem::is_symlink(status))
    std::filesystem::remove(folder, ec);
  else if (std::filesystem::is_directory(status))
    DeleteTree(folder);
}
