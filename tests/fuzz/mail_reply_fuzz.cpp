// Bytes from a mail server through Connection::RecvResponse on a socket pair: every answer is 0 or
// a reply code from 100 to 599, the bytes waiting never pass the buffer, and the reading ends.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "game/postcards/postcard_mail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 60000) return 0;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
  int big = 1 << 17;
  setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  size_t written = 0;
  while (written < size) {
    const ssize_t n = write(pair[0], data + written, size - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(pair[0]);
  Connection line;
  line.socket.descriptor = pair[1];
  char copy[64];
  for (int replies = 0; replies <= 60000; ++replies) {
    const int32_t code = line.RecvResponse(copy, sizeof copy, replies % 2 == 0);
    if (code != 0 && (code < 100 || code > 599)) abort();
    if (line.waiting < 0 || line.waiting > 1023) abort();
    if (code == 0) return 0;
  }
  abort();  // more replies than bytes: the reading never ended
}
