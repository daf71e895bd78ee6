// Until the online library calls are built: the four classes the game's online system calls,
// Auth (login), News, City (lists) and Upload (publishing), with only what its tick asks. They carry
// no data: an object's address names its connection. With an online server set, the calls go to
// the protocol client (loom_lines.h); without one, no request is ever in flight.
#pragma once

#include <cstdint>

class Auth {
 public:
  ~Auth();
  void Release();
};

class News {
 public:
  ~News();
  void Release();
  // which 0: the request whose reply is arriving; else the request being sent; 0 for none.
  int32_t GetCurrentMessage(int32_t which);
  // The counts of that request while it is sent or answered; the outputs are untouched otherwise.
  int32_t MonitorMessage(uint32_t request, int32_t* done, int32_t* total);
};

class City {
 public:
  ~City();
  void Release();
  int32_t GetCurrentMessage(int32_t which);
  int32_t MonitorMessage(uint32_t request, int32_t* done, int32_t* total);
};

class Upload {
 public:
  void Release();
  int32_t GetCurrentMessage(int32_t which);
  int32_t MonitorMessage(uint32_t request, int32_t* done, int32_t* total);
};
