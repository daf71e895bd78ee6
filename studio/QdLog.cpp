/*
 * Builds each log entry as one text in memory and hands it to the file in a single write.
 * QdLog_Setup must come first: it sets initialised, which the calls that write to or change the
 * log test before anything else. The started flag tells whether an entry is the first, and so may
 * create the file and carry the header; QdLog_Delete clears it to begin again. QdLog_Close only
 * clears initialised, since no file is open between entries.
 */
#include "studio/QdLog.h"

#include <cstdarg>
#include <cstring>

#include "host/file_handles.h"
#include "studio/QdFile.h"
#include "studio/QdString.h"
#include "studio/QdTime.h"
#include "studio/XnDynamicStringTemplate.h"

namespace {

// The folder part: before the last "\", else the last "/", else the last ":"; empty when none.
bool FolderOf(const char* path, char* folder, size_t size) {
  const char* cut = std::strrchr(path, '\\');
  if (!cut) cut = std::strrchr(path, '/');
  if (!cut) cut = std::strrchr(path, ':');
  if (!cut) return false;
  const size_t n = static_cast<size_t>(cut - path);
  // The extra 1 is for the closing zero. "Korvo:Logs/run.txt" gives "Korvo:Logs", without the
  // separator.
  if (n + 1 > size) return false;
  std::memcpy(folder, path, n);
  folder[n] = 0;
  return true;
}

NS_Tessel::HANDLE Open(const char* name, bool anew) {
  using namespace NS_Tessel;
  HANDLE h = CreateFile(name, GENERIC_WRITE, 0, nullptr, anew ? CREATE_ALWAYS : OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  // OPEN_ALWAYS keeps the old contents but starts at offset 0, so without this move an entry would
  // overwrite the beginning of the log.
  if (!anew) SetFilePointer(h, 0, nullptr, FILE_END);
  return h;
}

}  // namespace

int32_t QdLog_Setup(XnLog* log, const char* fileName, uint32_t options) {
  char name[260];
  QdFile_ToProjectFilename(name, sizeof name, fileName);
  char folder[260];
  // Nothing in the log record has changed yet, so a failed setup leaves an earlier one working.
  if (!FolderOf(name, folder, sizeof folder) || !QdFile_IsDirectory(folder)) return -1;
  std::memcpy(log->fileName, name, sizeof name);
  log->options = options;
  log->initialised = 1;
  log->started = 0;
  log->suspended = 0;
  log->prefix[0] = 0;
  return 0;
}

int32_t QdLog(XnLog* log, const char* format, ...) {
  if (!log->initialised) return -1;
  // Entries made while suspended are dropped, not kept for later, and count as success.
  if (log->suspended) return 0;
  XnDynamicStringTemplate<char> text;
  XnDynamicStringTemplate<char> piece;
  XnTime time{};
  XnDate date{};
  const uint32_t options = log->options;
  bool anew = false;
  if (!log->started) {
    anew = (options & kQdLogCreate) != 0;
    if (options & kQdLogHeader) {
      QdTime_GetTime(&time);
      QdTime_GetDate(&date);
      if (!anew) text += "\n";
      piece.Format("LOG %s", anew ? "CREATED" : "APPENDED");
      text += piece;
      if (options & kQdLogHeaderTime) {
        piece.Format("  @ %02d:%02d:%02d", time.hour, time.minute, time.second);
        text += piece;
        if (options & kQdLogHeaderDate) {
          piece.Format(" %s%d-%02d-%d", "", date.day, date.month, date.year);
          text += piece;
        }
      } else if (options & kQdLogHeaderDate) {
        // The "  @ " mark appears once: before the time when there is one, otherwise before the
        // date.
        piece.Format(" %s%d-%02d-%d", "  @ ", date.day, date.month, date.year);
        text += piece;
      }
      text += "\n\n";
    }
  }
  if (options & kQdLogEntryDate) {
    QdTime_GetDate(&date);
    piece.Format("%02d-%02d-%d ", date.day, date.month, date.year);
    text += piece;
  }
  if (options & kQdLogEntryTime) {
    QdTime_GetTime(&time);
    piece.Format("%02d:%02d:%02d ", time.hour, time.minute, time.second);
    text += piece;
  }
  // No line end is added after an entry; the caller's format has to supply it.
  text += log->prefix;
  if (format) {
    va_list args;
    va_start(args, format);
    piece.FormatV(format, args);
    va_end(args);
    text += piece;
  }

  const NS_Tessel::HANDLE h = Open(log->fileName, anew);
  if (h == NS_Tessel::INVALID_HANDLE_VALUE) return -1;
  // Set only once the file has opened, so after a failed open the next entry is still the first
  // and carries the header.
  log->started = 1;
  NS_Tessel::DWORD done = 0;
  // An empty entry succeeds without a write, though the open above has already created the file if
  // needed.
  const bool written = text.Length() == 0 || NS_Tessel::WriteFile(h, text.m_text, text.Length(), &done, nullptr);
  NS_Tessel::CloseHandle(h);
  return written ? 0 : -1;
}

int32_t QdLog_SetPrefix(XnLog* log, const char* prefix) {
  if (!log->initialised) return -1;
  if (!prefix) {
    log->prefix[0] = 0;
    return 0;
  }
  QdString_strnzcpy(log->prefix, prefix, sizeof log->prefix);
  // A prefix of exactly 31 characters fits whole: only a cut one is an error.
  return std::strlen(prefix) < sizeof log->prefix ? 0 : -1;
}

int32_t QdLog_Suspend(XnLog* log) {
  if (!log->initialised) return -1;
  log->suspended = 1;
  return 0;
}

int32_t QdLog_Restart(XnLog* log) {
  if (!log->initialised) return -1;
  log->suspended = 0;
  return 0;
}

int32_t QdLog_Close(XnLog* log) {
  if (!log->initialised) return -1;
  log->initialised = 0;
  return 0;
}

int32_t QdLog_Delete(XnLog* log) {
  // The file is not touched unless the log is set up, and a failed deletion leaves started as it
  // was, so later entries go on appending.
  if (!log->initialised || QdFile_Delete(log->fileName) != 0) return -1;
  log->started = 0;
  return 0;
}

int32_t QdLog_IsInitialised(const XnLog* log) { return log->initialised; }

int32_t QdLog_IsSuspended(const XnLog* log) { return log->suspended; }
