// The socket layer's start and stop for the game's online code, and its socket holder. Errors are
// shown as "IP Error" message boxes, which become log lines.
#pragma once

#include <cstdint>

// The socket error codes that have a text, ended by 0, and their texts (none is given).
extern uint16_t gIPErrorCodes[3];
extern const char* gIPErrorTexts[3];

class IPBase {
 public:
  IPBase();
  virtual ~IPBase() = default;
  // Looks the last socket error up and shows its text under the title "IP Error".
  void ShowError();
};

class IPSystem : public IPBase {
 public:
  // 0 when the socket layer started (version 1.1), else 1 after showing the error.
  int Startup();
  // 0 when the socket layer stopped, else 1 after showing the error (a stop without a start fails).
  int Shutdown();
};

class Sock : public IPBase {
 public:
  Sock() = default;
  ~Sock() override { Close(); }
  Sock(const Sock&) = delete;
  Sock& operator=(const Sock&) = delete;
  // Shuts sending down, drains what still arrives, closes; nothing for a closed holder.
  void Close();

  int32_t mSocket = -1;
};
