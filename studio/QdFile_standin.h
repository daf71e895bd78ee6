// Stand-in for the studio's file C interface until it is built: only the calls the log needs.
#pragma once

#include <cstdint>

// Resolves a path against the project folder ("KVL:Korvo Data:" until one is set): a path that
// already starts with it or with "Korvo:" stays; any other gets the folder in front, one leading
// separator dropped. The result is cut to the destination's size.
int32_t QdFile_ToProjectFilename(char* dst, uint32_t size, const char* path);
int32_t QdFile_IsDirectory(const char* path);
int32_t QdFile_Delete(const char* path);
