// Until the panels and the lobby's screens land: the panels the lobby opens (the lobby menu, the
// local player login panel, the version number, the outbox panel and its mail icon refresh) and
// the four screens of the lobby (theme islands, download and publish globes, online islands) with
// the islands a theme descriptor makes. Each records what it is asked, by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/maths.h"
#include "online/lobby_screens.h"

namespace lobby_standin {
// Every call made, as "Name" or "Name a".
std::vector<std::string>& Calls();
int CallsOf(const char* name);
}  // namespace lobby_standin

// The lobby menu (1) or the in-game menu (0).
void CreateLoginPanel();
void UI_CreateVersionNumber(bool show);
void CreateOnlineOutboxPanel();
// Shows the lobby's mail icon exactly when the outbox holds mail.
void UpdateOutboxMailIcon();
// The mail waiting in the current player's outbox (tests set it).
extern int32_t gLobbyOutboxMailStandin;
int32_t OutboxMailCount();

class CFSOnlinePark;

// An island as a theme descriptor describes it.
class CLBIsland {
 public:
  int32_t mIndex = 0;
  std::string mName, mFile, mIslandMesh, mGateMesh;
  std::u16string mDisplayName;
  float mHeading = 0;
  s3DPoint mPosition{};
  const CFSOnlinePark* mPark = nullptr;
  int32_t mLightning = 0;
  int32_t mRainy = 0;
  int32_t mSkyColour[3] = {};
  int32_t mShown = 0;
};

class CLBScreenComponentIslands : public CLBScreenComponent {
 public:
  explicit CLBScreenComponentIslands(const char* name) : mStandinName(name) {}
  ~CLBScreenComponentIslands() override;
  void Init() override {}
  void Render() override {}
  void Close() override;
  void Show() override;
  void Hide() override;
  virtual void EnterCurrentIsland() {}

  // Reads the theme descriptor of that name from the lobby folder and makes its islands and flying
  // mesh groups; index 0 or more replaces the file's island index.
  void ParseThemeDescriptor(const char* name, const CFSOnlinePark* park, int index, const char16_t* signA,
                            const char16_t* signB);
  void Register(CLBIsland* island) { mIslands.push_back(island); }
  void DeleteIslands();
  CLBIsland* LastIsland() const { return mIslands.empty() ? nullptr : mIslands.back(); }

  std::vector<CLBIsland*> mIslands;  // owned, in order of making
  const char* mStandinName;
};

// The theme islands: until they land, entering the current island is the first lobby frame's
// choice, so the game goes on to the current theme's park as it did without a lobby.
class CLBScreenComponentThemeIslands : public CLBScreenComponentIslands {
 public:
  CLBScreenComponentThemeIslands() : CLBScreenComponentIslands("ThemeIslands") {}
  void Tick() override;
  void WindowMessagesFn(int message, int a, int b) override;
  int ProcessCancel() override;
  void EnterCurrentIsland() override;
};

class CLBScreenComponentOnlineIslands : public CLBScreenComponentIslands {
 public:
  CLBScreenComponentOnlineIslands() : CLBScreenComponentIslands("OnlineIslands") {}
  void Tick() override {}
  void WindowMessagesFn(int, int, int) override {}
  int ProcessCancel() override { return 0; }
};

class CLBScreenComponentOnlineGlobe : public CLBScreenComponent {
 public:
  explicit CLBScreenComponentOnlineGlobe(const char* name) : mStandinName(name) {}
  void Init() override {}
  void Tick() override {}
  void Render() override {}
  void Close() override {}
  void WindowMessagesFn(int, int, int) override {}
  int ProcessCancel() override { return 0; }
  void Show() override;
  void Hide() override;
  const char* mStandinName;
};
class CLBScreenComponentDownloadGlobe : public CLBScreenComponentOnlineGlobe {
 public:
  CLBScreenComponentDownloadGlobe() : CLBScreenComponentOnlineGlobe("DownloadGlobe") {}
};
class CLBScreenComponentPublishGlobe : public CLBScreenComponentOnlineGlobe {
 public:
  CLBScreenComponentPublishGlobe() : CLBScreenComponentOnlineGlobe("PublishGlobe") {}
};
