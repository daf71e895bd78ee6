// The outbox panel: the mail waiting in the player's outbox, each with its recipients, picture and a
// send or delete mark; done deletes the marked mails and sends the others on one connection. It
// opens by itself after a login while mail waits, and from the lobby's mail icon, which shows
// exactly while the outbox holds mail.
#pragma once

#include <cstdint>

class InterfaceWindow;
class InterfaceListControl2;
namespace game_jpeg {
struct jpeg_common_struct;
}

inline constexpr int32_t kOutboxPanelId = 3809, kOutboxRecipientsId = 3810, kOutboxRecipientsBarId = 3811,
                         kOutboxPictureId = 3812, kOutboxSendAllId = 3813, kOutboxDeleteAllId = 3814,
                         kOutboxClearAllId = 3815, kOutboxListId = 3816, kOutboxTitleId = 3817;
// A row's data: the mail's place in the queue, and its one mark.
inline constexpr int32_t kOutboxPositionMask = 0xFFFFFF, kOutboxSendBit = 1 << 24, kOutboxDeleteBit = 1 << 25;
inline constexpr int32_t kOutboxPreviewWidth = 640, kOutboxPreviewHeight = 240;

extern InterfaceWindow* gOutboxPanel;
extern InterfaceWindow* gOutboxSendingBox;
// The last status the mail dialogue reported and the last one the sending box saw.
extern int32_t gOutboxStatus[2], gOutboxStatusSeen[2];

// Opens the panel when the outbox holds mail; true when it opened.
int32_t CreateOnlineOutboxPanel();
int32_t OutboxPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
void FillOutboxList();
void SetCurrentEmailInfo(int32_t rowData);
// Gives the row's mail its mark in the outbox; true when it is marked for sending.
bool MarkOutboxEmail(int32_t rowData);
void MarkAll(int32_t markBits);
void ColumnClick(int32_t column);
void CalcEmailAddressScrollBar();
void UpdatePreview();
int32_t AdressesTextPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
void SendAndDeleteOutbox(bool send);
int32_t OutboxSendingMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
void OutboxCallback(int32_t completion, int32_t error);
void UpdateOutboxMailIcon();
// The mail waiting in the current player's outbox.
int32_t OutboxMailCount();
InterfaceListControl2* OutboxList();
// Decodes a JPEG of exactly 640 x 240 pixels into 24-bit rows; false (with a line on the error
// output) when it cannot be opened, decoded, or has another size.
bool read_JPEG_fileChecked(const char* path, uint8_t* rgb);
// The game's libjpeg error routine: prints libjpeg's message and abandons the decoding.
void my_error_exit(game_jpeg::jpeg_common_struct* cinfo);
// Hands my_error_exit to the JPEG bridge below, which reports the errors of read_JPEG_fileChecked's
// decoder through it; the game's start-up calls it.
void InstallJpegErrorRoutine();
