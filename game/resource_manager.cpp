// The resource manager's storages and file searches, and the theme's item lists.
#include "game/resource_manager.h"

#include <strings.h>

#include <cstring>

#include "game/game_text.h"
#include "game/save/file_paths.h"

using wml::FileSystem::CDiscFileStorage;
using wml::FileSystem::CWadFileStorage;

namespace {

// Finds and opens game files by paths whose parts are separated by colons. The manager asks its
// resources in the order they were registered; a resource cuts its root off the path and tries its
// storages, disc folders or WAD files, in the order they were added, and the first success ends
// the search. An item list works the same way over its items, each with a storage of its own,
// which ScanItems builds from the folders and WADs it finds. Managers, resources and item lists
// own what is added to them, while the current and last-found pointers only refer to those
// objects.
constexpr char kSeparator = ':';

bool EqualNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

void AddSeparator(std::string& path) {
  if (path.empty() || path.back() != kSeparator) path += kSeparator;
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// Entries must come from new, as the list owns them. Each is taken off the list before it is
// deleted, and a null list is accepted.
template <typename T>
void DeleteAll(XnPtrList<T>* list) {
  if (!list) return;
  while (list->GetCount()) delete list->RemoveHead();
  delete list;
}

}  // namespace

// ---- Game paths ----

std::string& strRemoveRootDirectory(std::string& path) {
  // Only a path that starts with a dot is cut, and then the whole run of dots and colons goes:
  // ".:data:x" becomes "data:x", while ":data" stays as it is.
  if (!path.empty() && path[0] == '.') {
    size_t at = 1;
    while (at < path.size() && (path[at] == ':' || path[at] == '.')) ++at;
    path.erase(0, at);
  }
  return path;
}

void RemoveLeadingSeparators(std::string& path) {
  size_t at = 0;
  while (at < path.size() && path[at] == kSeparator) ++at;
  path.erase(0, at);
}

// Adds no separator, so path has to end with its own.
std::string MakeFullFilename(const std::string& name, const std::string& path) { return path + name; }

// Compares without regard to case and puts the rest of the path in out: ".:Data:rides:a.sam" under
// root "data:" gives "rides:a.sam". It edits path and root as well, so callers pass copies.
int QualifyFilename(std::string& path, std::string& root, std::string& out) {
  strRemoveRootDirectory(path);
  strRemoveRootDirectory(root);
  RemoveLeadingSeparators(path);
  if (path.size() >= root.size() && strncasecmp(path.c_str(), root.c_str(), root.size()) == 0) {
    out = path.substr(root.size());
    // Needed for roots without a closing separator, such as an item's path, where the rest would
    // otherwise start with a colon.
    RemoveLeadingSeparators(out);
    return 1;
  }
  out.clear();
  return 0;
}

// ---- Resources ----

CKVBaseResource::CKVBaseResource(const char* name, const char* root)
    : mName(name ? name : ""), mRoot(root ? root : ""), mStorages(new XnPtrList<CFileStorage>) {
  // The closing colon keeps root "data" from also matching "database:x".
  AddSeparator(mRoot);
}

CKVBaseResource::~CKVBaseResource() {
  delete[] mSearchPattern;
  DeleteAll(mStorages);
}

// Takes ownership. The storage goes to the end of the list, so those added earlier are searched
// before it.
void CKVBaseResource::AddStorage(CFileStorage* storage) { mStorages->AddTail(storage); }

void CKVBaseResource::AddDiscStorage(const char* path) {
  auto* storage = new CDiscFileStorage;
  // Open gives 0 on success. A folder that cannot be opened is dropped without a message and never
  // joins the list.
  if (storage->Open(path) == 0)
    AddStorage(storage);
  else
    delete storage;
}

void CKVBaseResource::AddWADStorage(const char* path) {
  auto* storage = new CWadFileStorage;
  if (storage->Open(path, 0) == 0)
    AddStorage(storage);
  else
    delete storage;
}

void CKVBaseResource::AddLocalStorage(const char* path) {
  // The folder goes in before the WAD of the same name, so a loose file is found ahead of a packed
  // one.
  AddDiscStorage(path);
  AddWADStorage((std::string(path) + ".wad").c_str());
}

void CKVBaseResource::AddRemoteStorage(const char* path) {
  // The game's own data path, set once the project folder is known; before that there is none.
  std::string remote = gKVFileInfo.GetRemotePath();
  // Has to come before AddSeparator, which would turn an empty path into ":". Nothing is retried
  // later, so call this once the remote path is set.
  if (remote.empty()) return;
  AddSeparator(remote);
  remote += path;
  AddDiscStorage(remote.c_str());
  AddWADStorage((remote + ".wad").c_str());
}

void CKVBaseResource::AddAllStorages(const char* path) {
  AddLocalStorage(path);
  AddRemoteStorage(path);
}

int CKVBaseResource::OpenFile(CFile& file, const char* path, uint32_t) {
  for (void* at = mStorages->GetHeadPosition(); at;) {
    CFileStorage* storage = mStorages->GetNext(at);
    // Fresh copies for each storage, because QualifyFilename changes its arguments.
    std::string p = path, r = mRoot, name;
    if (QualifyFilename(p, r, name) && storage->OpenFile(file, name.c_str(), kKVReadMode) == 0) {
      if (mManager) mManager->pSetCurrentResource(this);
      mLastFoundStorage = storage;
      return 1;
    }
  }
  mLastFoundStorage = nullptr;
  return 0;
}

// The storage argument is not used: the storages are searched in order as usual. Unlike the
// overload above, this one does not tell the manager which resource was found.
int CKVBaseResource::OpenFile(CFile& file, const char* path, CFileStorage*, uint32_t) {
  std::string p = path, r = mRoot, name;
  if (!QualifyFilename(p, r, name)) return 0;
  return OpenQualifiedFile(file, name.c_str());
}

int CKVBaseResource::OpenQualifiedFile(CFile& file, const char* name) {
  for (void* at = mStorages->GetHeadPosition(); at;) {
    CFileStorage* storage = mStorages->GetNext(at);
    CFileInfo info{};
    // The first storage that lists the name decides the result. If opening it there fails, later
    // storages are not tried, and mLastFoundStorage still points at it.
    if (storage->FindFirst(name, info) == 0) {
      mLastFoundStorage = storage;
      return storage->OpenFile(file, name, kKVReadMode) == 0 ? 1 : 0;
    }
  }
  mLastFoundStorage = nullptr;
  return 0;
}

int CKVBaseResource::OpenQualifiedFile(CFile& file, const char* name, CFileStorage* storage) const {
  return storage && storage->OpenFile(file, name, kKVReadMode) == 0 ? 1 : 0;
}

// Starts a search that FindNext carries on. A resource keeps one search at a time, so a new call
// replaces the one before it.
int CKVBaseResource::FindFirst(const char* pattern, CFileInfo& info) {
  for (void* at = mStorages->GetHeadPosition(); at;) {
    CFileStorage* storage = mStorages->GetNext(at);
    info = CFileInfo{};
    if (storage->FindFirst(pattern, info) == 0) {
      mCurrentSearchStorage = mLastFoundStorage = storage;
      delete[] mSearchPattern;
      // A copy is kept because FindNext must start the same pattern again in later storages,
      // perhaps after the caller's string is gone.
      mSearchPattern = new char[std::strlen(pattern) + 1];
      std::strcpy(mSearchPattern, pattern);
      return 1;
    }
  }
  delete[] mSearchPattern;
  mSearchPattern = nullptr;
  mCurrentSearchStorage = nullptr;
  return 0;
}

int CKVBaseResource::FindNext(CFileInfo& info) {
  if (!mCurrentSearchStorage) return 0;
  if (mCurrentSearchStorage->FindNext(info) == 0) return 1;
  // The current storage has run out, so the loop passes over the list up to and including it and
  // tries the ones after: with A, B, C and B current, only C is searched. A name held by two
  // storages is reported twice.
  bool after = false;
  for (void* at = mStorages->GetHeadPosition(); at;) {
    CFileStorage* storage = mStorages->GetNext(at);
    if (!after) {
      after = storage == mCurrentSearchStorage;
      continue;
    }
    info = CFileInfo{};
    if (mSearchPattern && storage->FindFirst(mSearchPattern, info) == 0) {
      mCurrentSearchStorage = mLastFoundStorage = storage;
      return 1;
    }
  }
  // Forgetting the search makes further calls return 0 until FindFirst succeeds again.
  delete[] mSearchPattern;
  mSearchPattern = nullptr;
  mCurrentSearchStorage = nullptr;
  return 0;
}

int CKVIntermediate::GetSamFile(CFileStorage* storage, CFile& file) const {
  return OpenQualifiedFile(file, (mName + ".sam").c_str(), storage);
}

int CKVIntermediate::GetOnlineSamFile(CFileStorage* storage, CFile& file) const {
  return OpenQualifiedFile(file, ("Online_" + mName + ".sam").c_str(), storage);
}

bool CKVSoundResource::FindSoundFile(const char* name, std::string& folder) const {
  // The star makes this a prefix match: "rain" also finds "rainbow.sdt". The folder is written
  // only on success.
  const std::string pattern = std::string(name) + "*";
  for (void* at = mStorages->GetHeadPosition(); at;) {
    CFileStorage* storage = mStorages->GetNext(at);
    CFileInfo info{};
    if (storage->FindFirst(pattern.c_str(), info) == 0) {
      char full[600] = {};
      storage->FullPath(full, "", sizeof full);
      folder = full;
      return true;
    }
  }
  return false;
}

// ---- Items ----

CKVItemResource::CKVItemResource(const CFileInfo& entry, const char* path) { InitItem(entry, path); }

void CKVItemResource::InitItem(const CFileInfo& entry, const char* path) {
  const char* entryName = entry.namePtr ? entry.namePtr : entry.name;
  mName = entryName;
  mPath = path;
  const bool wad = FS_IsWadFile(entry);
  // Cuts the 4 characters of ".wad", so that a folder and a WAD of the same name give the same
  // item name and path.
  if (wad) mName.resize(mName.size() - 4);
  if (EndsWithNoCase(mPath, ".wad")) mPath.resize(mPath.size() - 4);
  // pRide_A_B names the item Ride_A: the part before the last "_", without a leading "p".
  const size_t first = mName.find('_');
  const size_t last = mName.rfind('_');
  // True only for exactly two underscores. "pRide_A_B" is cut to "pRide_A" and then "Ride_A"; a
  // name with one or three underscores keeps its full length and any leading p.
  if (first != std::string::npos && first != last && mName.find('_', first + 1) == last) {
    mName.resize(last);
    if (!mName.empty() && mName[0] == 'p') mName.erase(0, 1);
  }
  if (wad) {
    CWadFileStorage storage;
    // Opened with the argument and not with mPath, which has lost its ".wad" by now. If this fails
    // mOpened is false, and Open and Holds then refuse every request.
    mOpened = storage.Open(path, 0) == 0;
    if (mOpened) mStorage = storage;
  } else {
    CDiscFileStorage storage;
    mOpened = storage.Open(path) == 0;
    if (mOpened) mStorage = storage;
  }
}

int CKVItemResource::Open(CFile& file, const std::string& name) {
  return mOpened && mStorage.OpenFile(file, name.c_str(), kKVReadMode) == 0 ? 1 : 0;
}

bool CKVItemResource::Holds(const char* pattern) {
  if (!mOpened) return false;
  CFileInfo info{};
  return mStorage.FindFirst(pattern, info) == 0;
}

// Uses the shortened name, so the item from pRide_A_B reads "Ride_A.sam".
int CKVItemResource::GetSamFile(CFile& file) { return Open(file, mName + ".sam"); }
int CKVItemResource::GetEasySamFile(CFile& file) { return Open(file, "Easy_" + mName + ".sam"); }
int CKVItemResource::GetOnlineSamFile(CFile& file) { return Open(file, "Online_" + mName + ".sam"); }
int CKVItemResource::GetCoasterSamFile(CFile& file) { return Open(file, "coaster.sam"); }
int CKVItemResource::GetTextFile(CFile& file) { return Open(file, std::string(gText.GetLanguageName()) + ".txt"); }

int CKVItemResource::HasSounds() {
  // All three files must be there; one missing means no sounds.
  for (const char* name : {"cat_rideBANK.map", "cat_rideSFX.map", "BankHD.sdt"})
    if (!Holds(name)) return 0;
  return 1;
}

int CKVItemResource::HasParticles() { return Holds("*.emt") ? 1 : 0; }

CKVItemListResource::~CKVItemListResource() { DeleteAll(mItems); }

// Takes ownership. The list is made with the first item, so the other methods treat a null list as
// having no items.
int CKVItemListResource::RegisterItem(CKVItemResource* item) {
  if (!mItems) mItems = new XnPtrList<CKVItemResource>;
  mItems->AddTail(item);
  item->mOwner = this;
  return 1;
}

int CKVItemListResource::FindItem(const char* name) const {
  if (!mItems) return 0;
  for (void* at = mItems->GetHeadPosition(); at;)
    if (EqualNoCase(mItems->GetNext(at)->mName, name)) return 1;
  return 0;
}

// Searches the items' own storages, not those of the list resource, and leaves the manager's
// current resource as it was.
int CKVItemListResource::OpenFile(CFile& file, const char* path, uint32_t) {
  if (!mItems) return 0;
  for (void* at = mItems->GetHeadPosition(); at;) {
    CKVItemResource* item = mItems->GetNext(at);
    std::string p = path, r = item->mPath, name;
    if (item->mOpened && QualifyFilename(p, r, name) && item->mStorage.OpenFile(file, name.c_str(), kKVReadMode) == 0) {
      mLastFoundStorage = &item->mStorage;
      return 1;
    }
  }
  mLastFoundStorage = nullptr;
  return 0;
}

// Makes an item of each folder and each WAD at the top of every storage. Existing items are not
// checked, so a second scan, or the same name in two storages, adds another item. The count
// includes items whose storage did not open.
int CKVItemListResource::ScanItems() {
  int found = 0;
  for (void* at = mStorages->GetHeadPosition(); at;) {
    CFileStorage* storage = mStorages->GetNext(at);
    CFileInfo info{};
    for (int32_t s = storage->FindFirst("*", info); s == 0; s = storage->FindNext(info)) {
      const std::string name = info.namePtr ? info.namePtr : info.name;
      if (name == "." || name == "..") continue;
      const bool folder = (info.attributes & wml::FileSystem::kAttribFolder) != 0;
      if (!folder && !EndsWithNoCase(name, ".wad")) continue;
      // mRoot ends with a colon, so "data:rides:" and "bob.wad" join to "data:rides:bob.wad".
      RegisterItem(new CKVItemResource(info, (mRoot + name).c_str()));
      ++found;
    }
  }
  return found;
}

// ---- Manager ----

CKVResourceManager::~CKVResourceManager() { DeleteAll(mResources); }

int CKVResourceManager::RegisterResource(CKVBaseResource* resource) {
  if (!mResources) mResources = new XnPtrList<CKVBaseResource>;
  mResources->AddTail(resource);
  resource->mManager = this;
  return 1;
}

int CKVResourceManager::RegisterResource(CKVSharedTextureResource* resource) {
  // The cast picks the overload for the base type; without it this method would call itself
  // without end.
  RegisterResource(static_cast<CKVBaseResource*>(resource));
  mSharedTexture = resource;
  return 1;
}

int CKVResourceManager::UnregisterResource(CKVBaseResource* resource) {
  if (!mResources) return 0;
  void* at = mResources->Find(resource);
  if (!at) return 0;
  // Both pointers are cleared before the delete so that neither is left pointing at a freed
  // resource. A resource that is not in the list is not deleted.
  if (mCurrentResource == resource) mCurrentResource = nullptr;
  if (mSharedTexture == resource) mSharedTexture = nullptr;
  mResources->RemoveAt(at);
  delete resource;
  return 1;
}

// The resource found also becomes the current one. A miss clears the current resource and leaves
// out untouched, so check the result before using it.
int CKVResourceManager::FindResource(const char* name, CKVBaseResource** out) {
  if (mResources)
    for (void* at = mResources->GetHeadPosition(); at;) {
      CKVBaseResource* resource = mResources->GetNext(at);
      if (EqualNoCase(resource->mName, name)) {
        mCurrentResource = resource;
        *out = resource;
        return 1;
      }
    }
  mCurrentResource = nullptr;
  return 0;
}

int CKVResourceManager::OpenFile(CFile& file, const char* path) {
  if (!mResources) return 0;
  for (void* at = mResources->GetHeadPosition(); at;)
    if (mResources->GetNext(at)->OpenFile(file, path, kKVReadMode) == 1) return 1;
  return 0;
}
