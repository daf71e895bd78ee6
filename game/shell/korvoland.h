// The game's application object on top of the main loop: its two-part start-up, the hand-over of
// host input to the interface, the quit request, window activation, the game's file lookups, its
// command-line words and the online address record.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gamework.h"

class Korvoland : public KellsUtilities::UGamework {
 public:
  Korvoland() : UGamework(0) {}
  ~Korvoland() override = default;

  bool Initialise() override;
  void Shutdown() override;
  bool Process() override;
  void HandleCommand(int command, uint32_t modifiers) override;
  void HandleMouseMoved(const KellsUtilities::UEvent& event) override;
  void HandleMouseUp(const KellsUtilities::UEvent& event, KellsUtilities::MouseButton button) override;
  void HandleMouseDown(const KellsUtilities::UEvent& event, KellsUtilities::MouseButton button) override;
  void HandleMouseWheel(const KellsUtilities::UEvent& event, int delta) override;
  void HandleTyping(char character, char macKey, uint32_t modifiers, bool down) override;
  void HandleUpdateWindow(GrafPort* port) override;
  void HandleActivateWindow(GrafPort* port, bool active) override;

  static int LoadSystemBalanceFiles();
  static void GetUIMousePos(const KellsUtilities::UEvent& event, int16_t& x, int16_t& y);
};

int KorvolandMain();

enum KVLFlag : uint32_t {
  KVL_INITIALISED = 0x1,
  KVL_QUIT = 0x2,
  KVL_STARTED = 0x4,
  KVL_ACTIVE = 0x8,
};
extern uint32_t gKVLFlags;
extern uint32_t gGameOptions;
constexpr uint32_t kStartGameOptions = 0xC0E15;

extern int32_t gScreenWidth, gScreenHeight;
extern float gScreenCentreX, gScreenCentreY, gViewCentreX, gViewCentreY;

constexpr int kCommandLinePath = 1024;
struct CommandLineOptions {
  int32_t parkNamed;
  char path[kCommandLinePath];
  int32_t unused[3];
};
extern CommandLineOptions gCommandLineOptions;

extern char** gPaths;
extern char* gPathString;
extern int32_t gPathLength;
constexpr int kFilePathBuffer = 1024;
extern char gFilePathBuffer[kFilePathBuffer];

// The online service's hosts and ports. Until the settings are read, and for every key they leave
// out, the ports are the services' own and the hosts the online server the launcher chose; settings
// without a complaint address send complaints to that server's "complaints" mailbox.
struct OnlineConfig {
  std::string mailServer, chatServer, loginServer, cityServer, newsServer, voteServer;
  uint16_t mailPort = 25, chatPort = 6002, loginPort = 7598, cityPort = 7591;
  uint16_t newsPort = 7597, votePort = 0;
  std::string complainEmail;
};
extern OnlineConfig gOnlineConfig;

void InitialiseGameStage1();
void InitialiseGameStage2();
void InitialiseGameStage3();
void ClosedownGame();

// The picture size of stage 3 for a resolution value, a player choice and a wide aspect (0 for 4:3).
void ChooseGameSize(int32_t resolution, int32_t playerChoice, float aspect, bool highPresets, int32_t& width,
                    int32_t& height);

int DoesFileExist(const char* name, uint32_t flags);
const char* FindFilePath(const char* name, uint32_t flags, int32_t* entry = nullptr);

bool ControlInit(int argc, char** argv);
void ControlIterate();
void ControlDeInit();

// Copies the online table into the online address record. After a downloaded override only server
// names on the configured online server's host are taken.
void SetInitialOnlineValues(bool fromDownload = false);
// The online server the launcher chose; the stand-in online client keeps it.
void SetConfiguredOnlineHost(const std::string& host);

void* MReleaseAllocF(uint32_t length, uint32_t flags);
void MReleaseFreeF(void* block);

// The key-table code and modifier word HandleTyping gives a key, for tests: see the handler.
int32_t TypingKeyCode(uint8_t virtualKey, bool extended);
