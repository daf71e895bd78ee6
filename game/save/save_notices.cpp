// The legal notices at the head of every save, one per language code, each padded with spaces to
// its fixed length. The Japanese notice is Shift-JIS text, one byte per unit.
#include "game/save/save_notices.h"

namespace {

// English.
constexpr char16_t kSaveLegalText0[] =
    u"This saved park was written by Korvoland. Korvoland and its content are copyright Korvolan"
    u"d Games Ltd. All rights reserved. Reproduction, distribution or modification of this file "
    u"without the written permission of Korvoland Games Ltd is prohibited. Korvoland Games Ltd, "
    u"12 Harbour Lane, Millbridge, MB4 7QT.                                                     "
    u"                                                    ";
// The array takes 826 bytes: halved, that is 413 two-byte units, and less the terminating zero
// that the literal adds, 412. An edit that drops or adds a single space of padding stops the build
// here.
static_assert(sizeof kSaveLegalText0 / 2 - 1 == 412);

// Spanish.
constexpr char16_t kSaveLegalText1[] =
    u"Este parque guardado fue escrito por Korvoland. Korvoland y su contenido son propiedad de "
    u"Korvoland Games Ltd. Todos los derechos reservados. Queda prohibida la reproduccion, distr"
    u"ibucion o modificacion de este archivo sin el permiso por escrito de Korvoland Games Ltd. "
    u"Korvoland Games Ltd, 12 Harbour Lane, Millbridge, MB4 7QT.                                "
    u"                                                                                          "
    u"                                                                                          "
    u" ";
// Adjacent literals join into one array with a single terminator, so the lone space in the last
// piece counts: six pieces of 90 units and that one make 541. This is the longest of the seven
// notices.
static_assert(sizeof kSaveLegalText1 / 2 - 1 == 541);

// Italian.
constexpr char16_t kSaveLegalText2[] =
    u"Questo parco salvato e stato scritto da Korvoland. Korvoland e i suoi contenuti sono di pr"
    u"oprieta di Korvoland Games Ltd. Tutti i diritti riservati. E vietata la riproduzione, dist"
    u"ribuzione o modifica di questo file senza il permesso scritto di Korvoland Games Ltd. Korv"
    u"oland Games Ltd, 12 Harbour Lane, Millbridge, MB4 7QT.                                    "
    u"                                                                    ";
// Length is all this tests: four pieces of 90 units and one of 68 give 428. A reworded notice of
// the same length compiles, though its content is no longer the same.
static_assert(sizeof kSaveLegalText2 / 2 - 1 == 428);

// Swedish.
constexpr char16_t kSaveLegalText3[] =
    u"Denna sparade park skrevs av Korvoland. Korvoland och dess innehall tillhor Korvoland Game"
    u"s Ltd. Alla rattigheter forbehallna. Kopiering, spridning eller andring av denna fil utan "
    u"skriftligt tillstand fran Korvoland Games Ltd ar forbjuden. Korvoland Games Ltd, 12 Harbou"
    u"r Lane, Millbridge, MB4 7QT.                                                              "
    u"                                               ";
// The shortest notice, at 407 units. Its text uses plain letters without accents, one unit apiece,
// so putting a single accented letter in place of a plain one would leave this count as it is.
static_assert(sizeof kSaveLegalText3 / 2 - 1 == 407);

// German.
constexpr char16_t kSaveLegalText4[] =
    u"Dieser gespeicherte Park wurde von Korvoland geschrieben. Korvoland und seine Inhalte sind"
    u" Eigentum der Korvoland Games Ltd. Alle Rechte vorbehalten. Vervielfaeltigung, Verbreitung"
    u" oder Veraenderung dieser Datei ohne schriftliche Genehmigung der Korvoland Games Ltd ist "
    u"untersagt. Korvoland Games Ltd, 12 Harbour Lane, Millbridge, MB4 7QT.                     "
    u"                                                                                          "
    u"                                                        ";
// Umlauts are spelled out here as two letters, as in "Vervielfaeltigung". Each "ae" turned into
// one accented letter would shorten the text by a unit and need one more space of padding to stay
// at 506.
static_assert(sizeof kSaveLegalText4 / 2 - 1 == 506);

// French.
constexpr char16_t kSaveLegalText5[] =
    u"Ce parc sauvegarde a ete ecrit par Korvoland. Korvoland et son contenu sont la propriete d"
    u"e Korvoland Games Ltd. Tous droits reserves. Toute reproduction, distribution ou modificat"
    u"ion de ce fichier sans l'autorisation ecrite de Korvoland Games Ltd est interdite. Korvola"
    u"nd Games Ltd, 12 Harbour Lane, Millbridge, MB4 7QT.                                       "
    u"                                                                                          "
    u"                       ";
// Five pieces of 90 units and a last one of 23 make 473. Words are split across pieces with no
// regard to spaces, so a space added at a join would land inside a word.
static_assert(sizeof kSaveLegalText5 / 2 - 1 == 473);

// Japanese.
constexpr char16_t kSaveLegalText6[] = {
    130, 177, 130, 204, 131, 90, 129, 91, 131, 117, 131, 102, 129, 91, 131, 94, 130, 205, 75, 111,
    114, 118, 111, 108, 97, 110, 100, 130, 170, 143, 145, 130, 171, 141, 158, 130, 221, 130, 220, 130,
    181, 130, 189, 129, 66, 75, 111, 114, 118, 111, 108, 97, 110, 100, 130, 198, 130, 187, 130, 204,
    147, 224, 151, 101, 130, 204, 146, 152, 141, 236, 140, 160, 130, 205, 75, 111, 114, 118, 111, 108,
    97, 110, 100, 32, 71, 97, 109, 101, 115, 32, 76, 116, 100, 130, 201, 139, 65, 145, 174, 130,
    181, 130, 220, 130, 183, 129, 66, 150, 179, 146, 102, 149, 161, 144, 187, 129, 65, 148, 122, 149,
    122, 129, 65, 137, 252, 149, 207, 130, 240, 139, 214, 130, 182, 130, 220, 130, 183, 129, 66, 75,
    111, 114, 118, 111, 108, 97, 110, 100, 32, 71, 97, 109, 101, 115, 32, 76, 116, 100, 44, 32,
    49, 50, 32, 72, 97, 114, 98, 111, 117, 114, 32, 76, 97, 110, 101, 44, 32, 77, 105, 108,
    108, 98, 114, 105, 100, 103, 101, 44, 32, 77, 66, 52, 32, 55, 81, 84, 46, 32, 32, 32,
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
    32, 32, 32, 32, 32, 0,
};
// A braced list gets no terminator of its own, so the closing 0 is written out and the -1 takes it
// off: 486 elements, 485 counted. The count is of bytes, not characters: a two-byte Shift-JIS
// character fills two units, so these units can't be read as UTF-16 text.
static_assert(sizeof kSaveLegalText6 / 2 - 1 == 485);

}  // namespace

// Indexed by language code from 0 to 6 with no range check, so the index must be valid beforehand.
// The order must match gSaveLegalTextLength. A notice left out of the list would still compile and
// leave a null pointer at the end. The extern declarations in the header give both const tables
// external linkage.
const char16_t* const gSaveLegalText[kSaveLanguages] = {kSaveLegalText0, kSaveLegalText1, kSaveLegalText2,
                                                       kSaveLegalText3, kSaveLegalText4, kSaveLegalText5,
                                                       kSaveLegalText6};
// Units without the terminator, kept apart because a pointer in gSaveLegalText no longer carries
// its array's size. Code 3, for example, pairs kSaveLegalText3 with 407, which is 814 bytes. The
// asserts above don't look at these numbers, so a notice that changes length needs its assert and
// its entry here changed together.
const uint32_t gSaveLegalTextLength[kSaveLanguages] = {412, 541, 428, 407, 506, 473, 485};
