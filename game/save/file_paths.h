// The game's main folders, its language setting, its C-style file calls over the studio file layer
// and small folder helpers. Game paths use ":" between folders.
#pragma once

#include <cstdint>

#include "studio/FileSystem.h"
#include "studio/XnDynamicStringTemplate.h"

class CSYS_KVFileInfo {
 public:
  const char* GetLocalPath() const { return Text(mLocalPath); }
  const char* GetRemotePath() const { return Text(mRemotePath); }
  const char* GetDataPath() const { return Text(mDataPath); }
  const char* GetLevelPath() const { return Text(mLevelPath); }
  const char* GetLanguagePath() const { return Text(mLanguagePath); }
  void SetLocalPath(const char* path) { mLocalPath = path ? path : ""; }
  void SetRemotePath(const char* path) { mRemotePath = path ? path : ""; }
  void SetDataPath(const char* path) { mDataPath = path ? path : ""; }
  // The data path as it stands now, ":" when it needs one, then the name.
  void SetLevelPath(const char* name);
  void SetLanguagePath(const char* name);

  XnDynamicStringTemplate<char> mLocalPath;
  XnDynamicStringTemplate<char> mRemotePath;
  XnDynamicStringTemplate<char> mDataPath;
  XnDynamicStringTemplate<char> mLevelPath;
  XnDynamicStringTemplate<char> mLanguagePath;

 private:
  static const char* Text(const XnDynamicStringTemplate<char>& s) { return s.m_text ? s.m_text : ""; }
};
extern CSYS_KVFileInfo gKVFileInfo;

// The chosen language: one bit of the language table, and its name.
extern uint32_t gKVDialogLanguageBits;
extern char gLanguageName[1024];

// Fill the folders (0) and choose the language from the language folder's first entry (0).
int FS_ReadRegistry();
int FS_ReadLanguageRegistry();
// The language id of a set with exactly one of bits 1 to 15; 0x809 for anything else.
uint32_t KVConvertKVLangDefs(uint32_t bits);
// The game's data folder as a game path.
const char* FS_DataPath();

// A new open file (always for reading), or null. KVFile_Close deletes it.
wml::FileSystem::CFile* KVFile_Open(const char* path, const char* mode);
// Bytes read (size x count asked), or -1 when the file has no access chain.
int32_t KVFile_Read(void* buffer, uint32_t size, uint32_t count, wml::FileSystem::CFile* file);
// 0 on success, 1 when the move fails or the origin is not 0, 1 or 2.
int32_t KVFile_Seek(wml::FileSystem::CFile* file, int32_t offset, int32_t origin);
int32_t KVFile_Size(wml::FileSystem::CFile* file);
int32_t KVFile_Close(wml::FileSystem::CFile* file);

// Appends ":" unless the path ends in it.
void FS_AddDirectorySeparator(XnDynamicStringTemplate<char>& path);
bool FS_IsSubDirectory(const wml::FileSystem::CFileInfo& info);
bool FS_IsWadFile(const wml::FileSystem::CFileInfo& info);
// True with the file's full path in out (size bytes) when the game can find the file.
bool FS_FindFilePath(const char* name, char* out, uint32_t size);
// Deletes the user's folder at the game path with everything in it that does not begin with ".";
// a symbolic link is removed itself, never what it points at.
void FS_DelTree(const char* path);
