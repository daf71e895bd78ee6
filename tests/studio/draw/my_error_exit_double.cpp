// The game's libjpeg error routine for the drawing library's own tests (the program's lives with the
// outbox panel, above this library, and the game installs it at start-up), by its contract: the
// structure's err word is the arena offset of an error record (a game-side error manager with the jump
// buffer behind it); the routine prints through the record's message word and jumps through the
// record's buffer. It counts its calls so
// the bridge's tests can see it was reached.
#include <cstring>

#include "host/arena.h"
#include "studio/draw/jpeg_bridge.h"

int gMyErrorExitCalls = 0;
void my_error_exit(game_jpeg::jpeg_common_struct* cinfo);

void my_error_exit(game_jpeg::jpeg_common_struct* cinfo) {
  ++gMyErrorExitCalls;
  if (cinfo->err == 0) return;
  uint8_t* record = reinterpret_cast<uint8_t*>(kvl::gArenaBase + cinfo->err);
  game_jpeg::Word message;
  std::memcpy(&message, record + offsetof(game_jpeg::jpeg_error_mgr, output_message), sizeof message);
  outbox_callee::ErrorOutput(message, cinfo);
  outbox_callee::JpegLongJmp(record + game_jpeg::kErrorManagerSize, 1);
}
