// Generated from the list of the game's calls without an implementation: one row per routine, each
// placeholder a one-line body over kvl_stub_common. Regenerate rather than edit the rows by hand.
#include "launcher/stubs_generated.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "launcher/config.h"
#include "launcher/log.h"
#include "game/frame_callees_standin.h"
#include "launcher/stub_callers_standin.h"

const StubRow kStubs[kStubRows] = {
    {"SndDoImmediate_(void*, SndCommand const*)", 0},
    {"USoundChannel_Callback(CSprocketsChannelMac*, SndCommand*)", 0},
    {"USoundChannel_Destruct(CSprocketsChannelMac*, short)", 0},
    {"USoundChannel_Construct(CSprocketsChannelMac*, int)", 0},
    {"ftp_callee::CondSignal(void*)", 0},
    {"ftp_callee::StringCtor(void*)", 0},
    {"ftp_callee::StringDtor(void*, short)", 0},
    {"ftp_callee::RecvResponse(FTPClient*, char*, int, bool)", 0},
    {"ftp_callee::StringAssign(void*, char const*, unsigned int)", 0},
    {"ftp_callee::BthreadCreate(void* (*)(void*), FTPClient*)", 0},
    {"ftp_callee::ConnectionCtor(FTPClient*)", 0},
    {"ftp_callee::SendCommandLine(FTPClient*, char const*)", 0},
    {"ftp_callee::GetLocalIPAddress(FTPClient*)", 0},
    {"ftp_callee::CondCtor(void*)", 0},
    {"ftp_callee::CondDtor(void*, short)", 0},
    {"ftp_callee::CondWait(void*, int)", 0},
    {"ftp_callee::CSockDtor(FTPClient*, short)", 0},
    {"ftp_callee::SockClose(FTPClient*)", 0},
    {"rank_callee::DrawObjectDtor(void*, short)", 0},
    {"rank_callee::EngineDataDtor(void*, short)", 0},
    {"rank_callee::SpriteListDtor(void*, short)", 0},
    {"token_callee::ParserGetRemainingString(void*, void*, int*)", 0},
    {"KellsUtilities::SendToChannel(CSprocketsChannel*, KellsUtilities::UCommand&)", 1},
    {"KellsUtilities::SendToChannel(CSprocketsChannelMac*, KellsUtilities::UCommand&)", 1},
    {"KellsUtilities::USoundBuffer_Construct(void*, void*, unsigned int, unsigned char, double, unsigned int, int)", 1},
    {"online_callee::ParserGetString(void*, void*)", 0},
    {"online_callee::NocaseWStringDtor(void*, short)", 0},
    {"online_callee::ParserIgnoreRemainingString(void*)", 0},
    {"v51070_callee::NocaseLess(void const*, void const*)", 0},
    {"v51070_callee::WStringDtor(void*, short)", 0},
    {"v51070_callee::NocaseCompare(void const*, unsigned int, unsigned int, void const*, unsigned int)", 0},
    {"v51070_callee::WLess(void const*, void const*)", 0},
    {"v51070_callee::WCompare(void const*, unsigned int, unsigned int, void const*, unsigned int)", 0},
    {"v51126_callee::NocaseLess(void const*, void const*)", 0},
    {"v51126_callee::StringDtor(void*, short)", 0},
    {"v51126_callee::WStringDtor(void*, short)", 0},
    {"v51126_callee::WStringLess(void const*, void const*)", 0},
    {"v51126_callee::NocaseInsertNodeAt(void*, unsigned int, bool, bool, void const*)", 0},
    {"v51126_callee::WStringInsertNodeAt(void*, unsigned int, bool, bool, void const*)", 0},
    {"v51126_callee::ArgumentVectorTearDown(void*)", 0},
    {"v51126_callee::CursorAdd(MslArgumentCursor*, int)", 0},
    {"online_parse_callee::ParserParse(void*)", 0},
    {"online_parse_callee::ParserSetup(void*, void const*, void*, unsigned char const*)", 0},
    {"online_parse_callee::ParserSkipWhitespace(void*)", 0},
    {"online_parser_callee::ParserCtor(void*)", 0},
    {"online_parser_callee::ParserDtor(void*, short)", 0},
    {"online_parser_callee::ListClear(void*)", 0},
    {"frame_callee::CSplash_Init(char const*, char const*, int)", 0},
    {"frame_callee::CSplash_Close()", 0},
    {"frame_callee::UI_ShowPointer(int)", 0},
    {"frame_callee::UI_SetPointerPosition(int, int)", 0},
    {"frame_callee::UI_ButtonFlags()", 0},
    {"frame_callee::UI_FrameRateDisplayOn()", 0},
    {"frame_callee::UI_ShowFrameRate(int)", 0},
    {"frame_callee::UI_DevicePointerMove(int, int)", 0},
    {"frame_callee::UI_DeviceButtonDown(int, int, int)", 0},
    {"frame_callee::UI_DeviceButtonUp(int, int, int)", 0},
    {"frame_callee::UI_DeviceMouseWheel(int, int, int, unsigned int)", 0},
    {"frame_callee::UI_Keydown(int, unsigned int)", 0},
    {"frame_callee::UI_Keyup(int, unsigned int)", 0},
    {"frame_callee::UI_KeyChar(int, unsigned int)", 0},
    {"frame_callee::UI_Activate()", 0},
    {"frame_callee::UI_DeActivate()", 0},
    {"frame_callee::UI_DialogBox(int, int, int, void (*)())", 0},
    {"frame_callee::UIInterface_Process()", 0},
    {"frame_callee::UIInterface_InitGeneral()", 0},
    {"frame_callee::UIInterface_DeInitGeneral()", 0},
    {"frame_callee::UIInterface_InitLobby()", 0},
    {"frame_callee::UIInterface_DeInitLobby()", 0},
    {"frame_callee::UIInterface_InitGame()", 0},
    {"frame_callee::UIInterface_DeInitGame()", 0},
    {"frame_callee::UIInterface_InitOnline()", 0},
    {"frame_callee::UIInterface_DeInitOnline()", 0},
    {"frame_callee::UIMain_GetFullyOutOfFirstPerson()", 0},
    {"frame_callee::PortApplyGameSize()", 0},
    {"frame_callee::MainGameMenuConfirmQuit_OK()", 0},
    {"frame_callee::MainLobbyMenuConfirmQuit_OK()", 0},
    {"frame_callee::CoasterUserInputTick()", 0},
    {"frame_callee::CoasterTickPreRender()", 0},
    {"frame_callee::CoasterTickPostRender()", 0},
    {"frame_callee::PointedCell_Process()", 0},
    {"frame_callee::PointedThing_Compute()", 0},
    {"frame_callee::COnlineControl_Update()", 0},
    {"frame_callee::InitialiseInstancing(int)", 0},
    {"frame_callee::BuildGeometryTables(int)", 0},
    {"frame_callee::RenderSystem_Flush()", 0},
    {"frame_callee::CTextureCache_Flush(int)", 0},
    {"frame_callee::CMapWho_ResetAll()", 0},
    {"frame_callee::CMapWho_Reset(int)", 0},
    {"frame_callee::CMatrix_Projection(float, float, float)", 0},
    {"frame_callee::CGamut_Init(int)", 0},
    {"frame_callee::EngineSystem_SetFlag(unsigned int)", 0},
    {"frame_callee::EngineDisplay_ClearFlag(unsigned int)", 0},
    {"frame_callee::EngineDisplay_ToggleFlag(unsigned int)", 0},
    {"frame_callee::CRain_Load(int, char const*)", 0},
    {"frame_callee::CSpriteManager_LoadBlobShadow(char const*)", 0},
    {"frame_callee::CInGame_Init()", 0},
    {"frame_callee::FS_SetRemotePath(char const*)", 0},
    {"frame_callee::FS_SetDataPaths(char const*, char const*)", 0},
    {"frame_callee::CMouse_Destroy()", 0},
};

std::atomic<uint64_t> gStubCalls{0};
std::atomic<const char*> gLastStub{nullptr};

namespace {

// Placeholders are reached from the sound and download threads too: one atomic count per row and
// one reached byte per row, so no shared structure is ever changed.
std::array<std::atomic<uint64_t>, kStubRows> gStubCallsByName{};
std::array<std::atomic<uint8_t>, kStubRows> gStubReached{};

int RowOfName(const char* name) {
  for (int row = 0; row < kStubRows; ++row)
    if (kStubs[row].name == name) return row;
  return -1;
}

}  // namespace

void kvl_stub_hit(int row) {
  if (row < 0 || row >= kStubRows) return;
  const bool first = gStubReached[row].exchange(1) == 0;
  kvl_stub_called(kStubs[row].name, kStubs[row].platform, first);
}

void kvl_stub_called(const char* name, uint8_t platform, bool first) {
  gStubCalls.fetch_add(1);
  const int row = RowOfName(name);
  if (row >= 0) gStubCallsByName[row].fetch_add(1);
  gLastStub.store(name);
  if (first || gTraceStubs)
    kvl::LogLine(platform == 1 ? "unimplemented platform call: " : "not wired up yet (does nothing): ", name);
  if (gAbortOnStub) abort();
}

int kvl_stub_count() { return kStubRows; }

int kvl_stub_hits(const char** list, int capacity) {
  int reached = 0;
  for (int row = 0; row < kStubRows; ++row) {
    if (gStubReached[row].load() == 0) continue;
    if (list && reached < capacity) list[reached] = kStubs[row].name;
    ++reached;
  }
  return reached;
}

uint64_t kvl_stub_calls_of(const char* name) {
  const int row = name ? RowOfName(name) : -1;
  return row >= 0 ? gStubCallsByName[row].load() : 0;
}

namespace kvl::launcher {

void LogStubReport() {
  std::vector<const char*> reached(kvl_stub_count() + 1);
  const int count = kvl_stub_hits(reached.data(), static_cast<int>(reached.size()));
  LogRawF("launcher: %d of %d stand-ins were reached (%ld calls in all)\n", count, kvl_stub_count(),
          static_cast<long>(gStubCalls.load()));
  std::vector<std::pair<uint64_t, const char*>> byCount;
  for (int row = 0; row < kStubRows; ++row) {
    const uint64_t calls = gStubCallsByName[row].load();
    if (calls > 0) byCount.emplace_back(calls, kStubs[row].name);
  }
  std::stable_sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [calls, name] : byCount) LogRawF("launcher: %10ld calls  %s\n", static_cast<long>(calls), name);
}

}  // namespace kvl::launcher


short SndDoImmediate_(void*, SndCommand const*) { return kvl_stub_common<short>(0); }
void USoundChannel_Callback(CSprocketsChannelMac*, SndCommand*) { return kvl_stub_common<void>(1); }
void USoundChannel_Destruct(CSprocketsChannelMac*, short) { return kvl_stub_common<void>(2); }
void USoundChannel_Construct(CSprocketsChannelMac*, int) { return kvl_stub_common<void>(3); }
namespace ftp_callee {
void CondSignal(void*) { return kvl_stub_common<void>(4); }
void StringCtor(void*) { return kvl_stub_common<void>(5); }
void StringDtor(void*, short) { return kvl_stub_common<void>(6); }
int RecvResponse(FTPClient*, char*, int, bool) { return kvl_stub_common<int>(7); }
void StringAssign(void*, char const*, unsigned int) { return kvl_stub_common<void>(8); }
int BthreadCreate(void* (*)(void*), FTPClient*) { return kvl_stub_common<int>(9); }
void ConnectionCtor(FTPClient*) { return kvl_stub_common<void>(10); }
int SendCommandLine(FTPClient*, char const*) { return kvl_stub_common<int>(11); }
unsigned int GetLocalIPAddress(FTPClient*) { return kvl_stub_common<unsigned int>(12); }
void CondCtor(void*) { return kvl_stub_common<void>(13); }
void CondDtor(void*, short) { return kvl_stub_common<void>(14); }
int CondWait(void*, int) { return kvl_stub_common<int>(15); }
void CSockDtor(FTPClient*, short) { return kvl_stub_common<void>(16); }
int SockClose(FTPClient*) { return kvl_stub_common<int>(17); }
}  // namespace ftp_callee

namespace rank_callee {
void DrawObjectDtor(void*, short) { return kvl_stub_common<void>(18); }
void EngineDataDtor(void*, short) { return kvl_stub_common<void>(19); }
void SpriteListDtor(void*, short) { return kvl_stub_common<void>(20); }
}  // namespace rank_callee

namespace token_callee {
void* ParserGetRemainingString(void*, void*, int*) { return kvl_stub_common<void*>(21); }
}  // namespace token_callee

namespace KellsUtilities {
int SendToChannel(CSprocketsChannel*, KellsUtilities::UCommand&) { return kvl_stub_common<int>(22); }
int SendToChannel(CSprocketsChannelMac*, KellsUtilities::UCommand&) { return kvl_stub_common<int>(23); }
void* USoundBuffer_Construct(void*, void*, unsigned int, unsigned char, double, unsigned int, int) { return kvl_stub_common<void*>(24); }
}  // namespace KellsUtilities

namespace online_callee {
void* ParserGetString(void*, void*) { return kvl_stub_common<void*>(25); }
void NocaseWStringDtor(void*, short) { return kvl_stub_common<void>(26); }
void ParserIgnoreRemainingString(void*) { return kvl_stub_common<void>(27); }
}  // namespace online_callee

namespace v51070_callee {
bool NocaseLess(void const*, void const*) { return kvl_stub_common<bool>(28); }
void WStringDtor(void*, short) { return kvl_stub_common<void>(29); }
int NocaseCompare(void const*, unsigned int, unsigned int, void const*, unsigned int) { return kvl_stub_common<int>(30); }
bool WLess(void const*, void const*) { return kvl_stub_common<bool>(31); }
int WCompare(void const*, unsigned int, unsigned int, void const*, unsigned int) { return kvl_stub_common<int>(32); }
}  // namespace v51070_callee

namespace v51126_callee {
bool NocaseLess(void const*, void const*) { return kvl_stub_common<bool>(33); }
void StringDtor(void*, short) { return kvl_stub_common<void>(34); }
void WStringDtor(void*, short) { return kvl_stub_common<void>(35); }
bool WStringLess(void const*, void const*) { return kvl_stub_common<bool>(36); }
void* NocaseInsertNodeAt(void*, unsigned int, bool, bool, void const*) { return kvl_stub_common<void*>(37); }
void* WStringInsertNodeAt(void*, unsigned int, bool, bool, void const*) { return kvl_stub_common<void*>(38); }
void ArgumentVectorTearDown(void*) { return kvl_stub_common<void>(39); }
MslArgumentCursor CursorAdd(MslArgumentCursor*, int) { return kvl_stub_common<MslArgumentCursor>(40); }
}  // namespace v51126_callee

namespace online_parse_callee {
int ParserParse(void*) { return kvl_stub_common<int>(41); }
void ParserSetup(void*, void const*, void*, unsigned char const*) { return kvl_stub_common<void>(42); }
void ParserSkipWhitespace(void*) { return kvl_stub_common<void>(43); }
}  // namespace online_parse_callee

namespace online_parser_callee {
void ParserCtor(void*) { return kvl_stub_common<void>(44); }
void ParserDtor(void*, short) { return kvl_stub_common<void>(45); }
void ListClear(void*) { return kvl_stub_common<void>(46); }
}  // namespace online_parser_callee

namespace frame_callee {
void CSplash_Init(char const*, char const*, int) { return kvl_stub_common<void>(47); }
void CSplash_Close() { return kvl_stub_common<void>(48); }
void UI_ShowPointer(int) { return kvl_stub_common<void>(49); }
void UI_SetPointerPosition(int, int) { return kvl_stub_common<void>(50); }
int UI_ButtonFlags() { return kvl_stub_common<int>(51); }
int UI_FrameRateDisplayOn() { return kvl_stub_common<int>(52); }
void UI_ShowFrameRate(int) { return kvl_stub_common<void>(53); }
void UI_DevicePointerMove(int, int) { return kvl_stub_common<void>(54); }
void UI_DeviceButtonDown(int, int, int) { return kvl_stub_common<void>(55); }
void UI_DeviceButtonUp(int, int, int) { return kvl_stub_common<void>(56); }
void UI_DeviceMouseWheel(int, int, int, unsigned int) { return kvl_stub_common<void>(57); }
void UI_Keydown(int, unsigned int) { return kvl_stub_common<void>(58); }
void UI_Keyup(int, unsigned int) { return kvl_stub_common<void>(59); }
void UI_KeyChar(int, unsigned int) { return kvl_stub_common<void>(60); }
void UI_Activate() { return kvl_stub_common<void>(61); }
void UI_DeActivate() { return kvl_stub_common<void>(62); }
void UI_DialogBox(int, int, int, void (*)()) { return kvl_stub_common<void>(63); }
void UIInterface_Process() { return kvl_stub_common<void>(64); }
void UIInterface_InitGeneral() { return kvl_stub_common<void>(65); }
void UIInterface_DeInitGeneral() { return kvl_stub_common<void>(66); }
void UIInterface_InitLobby() { return kvl_stub_common<void>(67); }
void UIInterface_DeInitLobby() { return kvl_stub_common<void>(68); }
void UIInterface_InitGame() { return kvl_stub_common<void>(69); }
void UIInterface_DeInitGame() { return kvl_stub_common<void>(70); }
void UIInterface_InitOnline() { return kvl_stub_common<void>(71); }
void UIInterface_DeInitOnline() { return kvl_stub_common<void>(72); }
void UIMain_GetFullyOutOfFirstPerson() { return kvl_stub_common<void>(73); }
void PortApplyGameSize() { return kvl_stub_common<void>(74); }
void MainGameMenuConfirmQuit_OK() { return kvl_stub_common<void>(75); }
void MainLobbyMenuConfirmQuit_OK() { return kvl_stub_common<void>(76); }
void CoasterUserInputTick() { return kvl_stub_common<void>(77); }
void CoasterTickPreRender() { return kvl_stub_common<void>(78); }
void CoasterTickPostRender() { return kvl_stub_common<void>(79); }
void PointedCell_Process() { return kvl_stub_common<void>(80); }
void PointedThing_Compute() { return kvl_stub_common<void>(81); }
void COnlineControl_Update() { return kvl_stub_common<void>(82); }
void InitialiseInstancing(int) { return kvl_stub_common<void>(83); }
void BuildGeometryTables(int) { return kvl_stub_common<void>(84); }
void RenderSystem_Flush() { return kvl_stub_common<void>(85); }
void CTextureCache_Flush(int) { return kvl_stub_common<void>(86); }
void CMapWho_ResetAll() { return kvl_stub_common<void>(87); }
void CMapWho_Reset(int) { return kvl_stub_common<void>(88); }
void CMatrix_Projection(float, float, float) { return kvl_stub_common<void>(89); }
void CGamut_Init(int) { return kvl_stub_common<void>(90); }
void EngineSystem_SetFlag(unsigned int) { return kvl_stub_common<void>(91); }
void EngineDisplay_ClearFlag(unsigned int) { return kvl_stub_common<void>(92); }
void EngineDisplay_ToggleFlag(unsigned int) { return kvl_stub_common<void>(93); }
void CRain_Load(int, char const*) { return kvl_stub_common<void>(94); }
void CSpriteManager_LoadBlobShadow(char const*) { return kvl_stub_common<void>(95); }
void CInGame_Init() { return kvl_stub_common<void>(96); }
void FS_SetRemotePath(char const*) { return kvl_stub_common<void>(97); }
void FS_SetDataPaths(char const*, char const*) { return kvl_stub_common<void>(98); }
void CMouse_Destroy() { return kvl_stub_common<void>(99); }
}  // namespace frame_callee
