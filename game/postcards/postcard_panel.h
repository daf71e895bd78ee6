// Postcards: a picture of what is on screen, without the interface, composed into a card; the panel
// where the player writes a message (drawn onto the card), a subject and the addresses; and the
// sending: at once to the mail host when logged in, else into the player's outbox for later.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class InterfaceWindow;
class Postcard;

inline constexpr int32_t kPostcardPanelId = 23965, kPostcardTitleId = 23966, kPostcardPreviewId = 23967,
                         kPostcardAddressBookButtonId = 23968, kPostcardClearButtonId = 23969,
                         kPostcardRefreshButtonId = 23970, kPostcardMessageId = 23971, kPostcardSubjectId = 23972,
                         kPostcardAddressId = 23973;
inline constexpr int32_t kPostcardAddressUnits = 512, kPostcardSubjectUnits = 96, kPostcardMessageUnits = 256;

extern int32_t gPostcardDelay;
extern bool gPostcardWanted;
extern Postcard* gPostcard;
extern InterfaceWindow* gPostcardPanel;
extern char16_t gPostcardAddressText[kPostcardAddressUnits];
extern char16_t gPostcardSubjectText[kPostcardSubjectUnits];
extern char16_t gPostcardMessageText[kPostcardMessageUnits];
extern bool gPostcardMessageEdited, gPostcardSubjectEdited;
// The run's private folder for the pictures (ends in "/"), made on the first postcard.
extern std::string gPostcardTempFolder;
extern uint32_t gPostcardCounter;

// Asks for a postcard: the interface goes, and the third interface pass after takes the picture.
void UI_DoPostcard();
bool UI_PostcardPending();
void UI_ActuallyDoPostcard();
void CreatePostcardPanel();
int32_t PostcardPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
void RefreshPreviewWindow();
// The recipients text cut at ";", ",", space and line feed, as 8-bit addresses.
std::vector<std::string> PostcardAddresses(const char16_t* text);
// One address: an at sign past the first character, then a dot with a character between.
bool AddressShapeValid(const char16_t* address, size_t length);
bool AddressesValid(const char16_t* text);
// Saves the card and mails it (or queues it); a card the mail does not take is queued in the
// outbox too, after the error that says why. False when it went nowhere.
bool SendPostcard();
void PostcardSentBack(int32_t completion, int32_t error);
// The error row a failed completion shows: 0 for none.
int32_t PostcardErrorRow(int32_t completion, int32_t error);
// Makes the run's private picture folder once; false when it cannot be made.
bool PostcardTempFolder();
// The texture format's preview mode: 2 for 16-bit texels, 1 for 32-bit, 0 for none.
int32_t PostcardPreviewMode();

// What the player is told of a card that could not be sent: the error row "not sent" when the
// outbox kept it for later, these words when it was kept nowhere; and of cards marked for deletion
// that stay because the outbox could not be written.
inline constexpr char kPostcardLostText[] = "Your postcard could not be sent and is lost";
inline constexpr char kPostcardNotDeletedText[] = "Your postcard could not be deleted and stays in your outbox";

// Rows of the interface texts.
inline constexpr int32_t kPostcardTitleRow = 208, kPostcardSubjectRow = 209, kPostcardMessageRow = 210,
                         kPostcardAddressRow = 211, kPostcardBadAddressRow = 214, kPostcardDefaultSubjectRow = 216,
                         kPostcardDefaultMessageRow = 217;
