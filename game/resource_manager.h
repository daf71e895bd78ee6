// The resource manager: named parts of the game's data, each a root game path over an ordered list
// of storages (folders, then WAD archives) in which its files are searched; and the item lists
// (rides, shops, sideshows, features, upgrades of a theme) from which the ride database is built.
#pragma once

#include <cstdint>
#include <string>

#include "studio/FileSystem.h"
#include "studio/XnTList.h"

class CKVResourceManager;
using wml::FileSystem::CFile;
using wml::FileSystem::CFileInfo;
using wml::FileSystem::CFileStorage;

constexpr uint32_t kKVReadMode = 0x80000001;

class CKVBaseResource {
 public:
  CKVBaseResource(const char* name, const char* root);
  virtual ~CKVBaseResource();
  CKVBaseResource(const CKVBaseResource&) = delete;
  CKVBaseResource& operator=(const CKVBaseResource&) = delete;

  // 1 when the file at the game path opened.
  virtual int OpenFile(CFile& file, const char* path, uint32_t mode);
  virtual int OpenFile(CFile& file, const char* path, CFileStorage* storage, uint32_t mode);

  void AddDiscStorage(const char* path);
  void AddWADStorage(const char* path);
  void AddLocalStorage(const char* path);
  void AddRemoteStorage(const char* path);
  void AddAllStorages(const char* path);

  int FindFirst(const char* pattern, CFileInfo& info);
  int FindNext(CFileInfo& info);
  int OpenQualifiedFile(CFile& file, const char* name);
  int OpenQualifiedFile(CFile& file, const char* name, CFileStorage* storage) const;
  CFileStorage* pGetCurrentSearchStorage() const { return mCurrentSearchStorage; }
  CFileStorage* pGetLastFoundFileStorage() const { return mLastFoundStorage; }

  const std::string& Name() const { return mName; }
  const std::string& Root() const { return mRoot; }
  uint32_t StorageCount() const { return mStorages->GetCount(); }

  std::string mName;
  std::string mRoot;
  XnPtrList<CFileStorage>* mStorages;
  CKVResourceManager* mManager = nullptr;
  CFileStorage* mCurrentSearchStorage = nullptr;
  CFileStorage* mLastFoundStorage = nullptr;
  char* mSearchPattern = nullptr;

 protected:
  void AddStorage(CFileStorage* storage);
};

class CKVTextureResource : public CKVBaseResource {
 public:
  using CKVBaseResource::CKVBaseResource;
};

class CKVIntermediate : public CKVTextureResource {
 public:
  using CKVTextureResource::CKVTextureResource;
  int GetSamFile(CFileStorage* storage, CFile& file) const;
  int GetOnlineSamFile(CFileStorage* storage, CFile& file) const;
};

class CKVAdvisorResource : public CKVIntermediate {
 public:
  using CKVIntermediate::CKVIntermediate;
};
class CKVUIResource : public CKVTextureResource {
 public:
  using CKVTextureResource::CKVTextureResource;
};
class CKVTerrainResource : public CKVTextureResource {
 public:
  using CKVTextureResource::CKVTextureResource;
};
class CKVSharedTextureResource : public CKVBaseResource {
 public:
  using CKVBaseResource::CKVBaseResource;
};
class CKVSoundResource : public CKVBaseResource {
 public:
  using CKVBaseResource::CKVBaseResource;
  // True when some storage holds an entry matching name + "*"; out gets that storage's folder.
  bool FindSoundFile(const char* name, std::string& folder) const;
};
class CKVFontResource : public CKVBaseResource {
 public:
  using CKVBaseResource::CKVBaseResource;
};
class CKVSpriteResource : public CKVBaseResource {
 public:
  using CKVBaseResource::CKVBaseResource;
};
class CKVLanguageResource : public CKVBaseResource {
 public:
  using CKVBaseResource::CKVBaseResource;
};
class CKVFMVResource : public CKVBaseResource {
 public:
  using CKVBaseResource::CKVBaseResource;
};

class CKVItemListResource;

// One item of a list: a folder or WAD archive of one ride, shop or feature.
class CKVItemResource {
 public:
  CKVItemResource(const CFileInfo& entry, const char* path);
  virtual ~CKVItemResource() = default;
  void InitItem(const CFileInfo& entry, const char* path);

  int GetSamFile(CFile& file);
  int GetEasySamFile(CFile& file);
  int GetOnlineSamFile(CFile& file);
  int GetCoasterSamFile(CFile& file);
  int GetTextFile(CFile& file);
  int HasSounds();
  int HasParticles();

  std::string mName;
  std::string mPath;
  CFileStorage mStorage;
  bool mOpened = false;
  CKVItemListResource* mOwner = nullptr;

 private:
  int Open(CFile& file, const std::string& name);
  bool Holds(const char* pattern);
};

class CKVItemListResource : public CKVIntermediate {
 public:
  using CKVIntermediate::CKVIntermediate;
  ~CKVItemListResource() override;
  int OpenFile(CFile& file, const char* path, uint32_t mode) override;
  int RegisterItem(CKVItemResource* item);
  int FindItem(const char* name) const;
  // Registers one item for every folder and WAD archive in the list's storages.
  int ScanItems();
  XnPtrList<CKVItemResource>* mItems = nullptr;
};

class CKVResourceManager {
 public:
  CKVResourceManager() = default;
  ~CKVResourceManager();
  CKVResourceManager(const CKVResourceManager&) = delete;
  CKVResourceManager& operator=(const CKVResourceManager&) = delete;

  int RegisterResource(CKVBaseResource* resource);
  int RegisterResource(CKVSharedTextureResource* resource);
  int UnregisterResource(CKVBaseResource* resource);
  int FindResource(const char* name, CKVBaseResource** out);
  int OpenFile(CFile& file, const char* path);
  CKVBaseResource* pGetCurrentResource() const { return mCurrentResource; }
  void pSetCurrentResource(CKVBaseResource* resource) { mCurrentResource = resource; }
  CKVSharedTextureResource* SharedTextureResource() const { return mSharedTexture; }
  XnPtrList<CKVBaseResource>* Resources() const { return mResources; }

  XnPtrList<CKVBaseResource>* mResources = nullptr;
  CKVBaseResource* mCurrentResource = nullptr;
  CKVSharedTextureResource* mSharedTexture = nullptr;
};

// Game-path helpers. QualifyFilename edits both of its inputs (callers pass copies).
int QualifyFilename(std::string& path, std::string& root, std::string& out);
std::string& strRemoveRootDirectory(std::string& path);
void RemoveLeadingSeparators(std::string& path);
std::string MakeFullFilename(const std::string& name, const std::string& path);
