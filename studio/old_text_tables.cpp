/*
 * Fills the gaps in an older build's language texts from a base language, English or else
 * American. BaseLanguage opens that base on first use and keeps the outcome, found or not, until
 * OldTextDone. OldTextIndex tells whether a language is an older one, OldTextFont finds a font by
 * the name the base gives its id, and OldTextTable replaces a short table with a merged one.
 * Without a base these three return false.
 */
#include "studio/old_text_tables.h"

#include <cctype>
#include <cstdio>
#include <new>

#include "base/log.h"
#include "host/game_paths.h"
#include "studio/XnIFont.h"
#include "studio/XnIUnicodeToMB.h"

namespace {

// A table is patched only if both its id and its exact old row count match, so one that already
// has the new rows is left as it is.
struct TablePatch {
  uint32_t id;
  uint32_t oldRows;
  uint32_t newRows;
};
constexpr TablePatch kPatches[] = {{1006, 473, 474}, {1008, 176, 182}};
// Table 1006 gained one row here.
constexpr uint32_t kInsertedRow = 207;

XnTextResourceManager* gBase = nullptr;
// Set before the search starts, so a failed search is not repeated and a nested call gets null.
bool gTried = false;

XnTextResourceManager* BaseLanguage() {
  if (gTried) return gBase;
  gTried = true;
  kvl::WithoutPacks withoutPacks;
  XnTextResourceManager* base = new (std::nothrow) XnTextResourceManager;
  if (!base) return nullptr;
  if (base->Open("data:Language:") == 0) {
    for (const char* name : {"English", "American"}) {
      // A candidate that lacks the marker itself is passed over, being no newer than the language
      // it should complete.
      if (base->SetLanguage(name) != 0 || !base->GetIndex()->GetItem(kLaterBuildMarkerId)) continue;
      XnIMBToUnicode* converter = nullptr;
      if (base->GetResource(&converter, 1) != 0) continue;
      base->m_baseConverter = converter;
      base->m_baseName = name;
      gBase = base;
      return gBase;
    }
  }
  delete base;
  return nullptr;
}

// Compares up to and including the terminator, so a name never matches a longer one that begins
// with it. The unsigned char casts are needed because tolower is undefined for negative values
// other than EOF.
bool SameNameNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int x = std::tolower(static_cast<unsigned char>(*a));
    const int y = std::tolower(static_cast<unsigned char>(*b));
    if (x != y) return false;
    if (x == 0) return true;
  }
}

}  // namespace

// Takes over the caller's references to both tables without adding its own, and the destructor
// releases them. The converters are shared with the language's table, so they do get a reference
// each.
LaterBuildTable::LaterBuildTable(XnITable* language, XnITable* base) : m_language(language), m_base(base) {
  m_mbToUnicode = language->m_mbToUnicode;
  m_unicodeToMB = language->m_unicodeToMB;
  if (m_mbToUnicode) m_mbToUnicode->AddRef();
  if (m_unicodeToMB) m_unicodeToMB->AddRef();
}

LaterBuildTable::~LaterBuildTable() {
  m_language->Release();
  m_base->Release();
}

bool OldTextIndex(XnTextResourceManager& manager) {
  XnIResourceIndex* index = manager.GetIndex();
  if (!index || index->GetItem(kLaterBuildMarkerId)) return false;
  XnTextResourceManager* base = BaseLanguage();
  if (!base) return false;
  char line[256];
  std::snprintf(line, sizeof line, "the language's ResIdx.dat is the older build's: its fonts by %s's",
                base->m_baseName.c_str());
  KellsUtilities::UDebug("%s", line);
  return true;
}

// Looks up the base's name for the id, then searches the language's own index for a font of that
// name, whatever its id. Only when no name matches is the base's font loaded; a match that fails
// to load returns false.
bool OldTextFont(XnTextResourceManager& manager, XnIFont** out, uint32_t id) {
  *out = nullptr;
  XnIResourceIndex* index = manager.GetIndex();
  XnTextResourceManager* base = BaseLanguage();
  if (!index || !base) return false;
  XnIResourceIndex* baseIndex = base->GetIndex();
  XnIResourceIndex::resourceIndexItem* baseItem = baseIndex->GetItem(id);
  if (baseIndex->GetResourceType(baseItem) != kResRLE4bitFont) return false;
  const char* wanted = baseIndex->NameOf(baseItem);
  if (!wanted) return false;
  for (XnIResourceIndex::resourceIndexItem* item = index->FirstItem(); item && item <= index->LastItem(); ++item) {
    if (item->type != kResRLE4bitFont) continue;
    const char* name = index->NameOf(item);
    if (!name || !SameNameNoCase(name, wanted)) continue;
    XnResource* font = nullptr;
    if (index->GetResource(item, &font) != 0) return false;
    *out = static_cast<XnIFont*>(font);
    return true;
  }
  kvl::WithoutPacks withoutPacks;
  return base->GetResource(out, id) == 0;
}

bool OldTextTable(XnTextResourceManager&, XnITable** table, uint32_t id, const char* name) {
  if (!table || !*table) return false;
  const TablePatch* patch = nullptr;
  for (const TablePatch& candidate : kPatches)
    if (candidate.id == id && candidate.oldRows == (*table)->GetRowCount()) patch = &candidate;
  if (!patch) return false;
  XnTextResourceManager* base = BaseLanguage();
  if (!base) return false;
  XnITable* baseTable = nullptr;
  {
    kvl::WithoutPacks withoutPacks;
    if (base->GetResource(&baseTable, id) != 0) return false;
  }
  // The merge below indexes the base's rows by the patch's numbers, so any other count is refused.
  if (baseTable->GetRowCount() != patch->newRows) {
    baseTable->Release();
    return false;
  }
  XnITable* language = *table;
  // From here the new table holds both references. On the failure paths only baseTable is released
  // and the caller keeps its original table.
  LaterBuildTable* later = new (std::nothrow) LaterBuildTable(language, baseTable);
  if (!later) {
    baseTable->Release();
    return false;
  }
  std::vector<XnITable::Row>& rows = later->m_rows;
  rows.reserve(patch->newRows);
  if (id == 1006) {
    // Language rows 0 to 206 stay, base row 207 goes in, and language rows 207 to 472 move up by
    // one, giving 474.
    rows.insert(rows.end(), language->m_rows.begin(), language->m_rows.begin() + kInsertedRow);
    rows.push_back(baseTable->m_rows[kInsertedRow]);
    rows.insert(rows.end(), language->m_rows.begin() + kInsertedRow, language->m_rows.end());
  } else {
    rows = language->m_rows;
    // Here the new rows are at the end: 176 from the language, then base rows 176 to 181, giving
    // 182.
    rows.insert(rows.end(), baseTable->m_rows.begin() + patch->oldRows, baseTable->m_rows.end());
  }
  later->m_rowCount = static_cast<uint32_t>(rows.size());
  char line[256];
  std::snprintf(line, sizeof line, "the language's %s has the older build's %u strings: %u with %s's",
                name ? name : "", patch->oldRows, patch->newRows, base->m_baseName.c_str());
  KellsUtilities::UDebug("%s", line);
  *table = later;
  return true;
}

// Releases the converter before deleting its manager. Clearing gTried lets a later call search
// again.
void OldTextDone() {
  if (gBase) {
    if (gBase->m_baseConverter) gBase->m_baseConverter->Release();
    gBase->m_baseConverter = nullptr;
    delete gBase;
  }
  gBase = nullptr;
  gTried = false;
}
