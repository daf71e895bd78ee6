// The replay of the game modules' start-up routines, in the fixed order the game relies on.
#include "launcher/startup.h"

#include <atomic>

#include "base/log.h"
#include "game/coasters/coaster_types.h"
#include "game/economy/advisor.h"
#include "game/economy/advisor_scoring.h"
#include "game/economy/golden_tickets.h"
#include "game/economy/mechanic_hq.h"
#include "game/economy/object.h"
#include "game/economy/research_lab.h"
#include "game/economy/staff_hq.h"
#include "game/file_names.h"
#include "game/input/key_actions.h"
#include "game/input/key_tables.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/Intrface.h"
#include "game/interface/UI_Base.h"
#include "game/lobby/lobby.h"
#include "game/lobby/lobby_controllers.h"
#include "game/lobby/lobby_descriptors.h"
#include "game/lobby/lobby_islands.h"
#include "game/lobby/lobby_screens.h"
#include "game/online/online_system.h"
#include "game/panels/entry_price_panel.h"
#include "game/panels/finance_panel.h"
#include "game/panels/main_menus.h"
#include "game/panels/main_panel.h"
#include "game/panels/park_status_panel.h"
#include "game/panels/player_login_panel.h"
#include "game/panels/ride_list_panel.h"
#include "game/panels/staff_costs_panel.h"
#include "game/panels/ui_2dmap.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_all_staff.h"
#include "game/panels/ui_attraction_panels.h"
#include "game/panels/ui_hire.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_staffRoomStatus.h"
#include "game/panels/ui_staffStatus.h"
#include "game/panels/ui_text.h"
#include "game/panels/ui_visitorStatus.h"
#include "game/people/peep.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/people/vehicle.h"
#include "game/people/vehicle_maths.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_types.h"
#include "game/save/action_recorder.h"
#include "game/save/chunk_file.h"
#include "game/save/save_slots.h"
#include "game/shell/exit_error.h"
#include "game/shell/shell_balance.h"
#include "game/world/cell_tools.h"
#include "game/world/ride_footprints.h"
#include "game/world/thing.h"
#include "game/world/world.h"
#include "sound/XnAudioSystem.h"
#include "studio/QdMaths.h"

// Position in the array decides the run order, not the key: QdMaths runs before AudioPlaceHolder
// although its key is the higher number. Both rows here carry a routine, so neither is skipped.
// The length is also fixed in the header's extern declaration, so adding a row means changing the
// 2 in both places. A length larger than the rows given would still compile and leave zeroed rows
// at the end, which the runner passes over without a word.
const std::array<StaticInitialiserRow, 2> kLibraryInitialisers = {{
    {0x1002971c, __sinit_QdMaths_cpp, "__sinit_QdMaths_cpp"},
    {0x1001bae4, __sinit_AudioPlaceHolder_cpp, "__sinit_AudioPlaceHolder_cpp"},
}};

// Rows run from top to bottom, and nothing sorts or checks them at run time, so moving a row
// changes the order in which the modules' globals are set. A module without a routine has key 0
// and a null pointer and stays only to mark its place. The first three rows are of that kind, so
// the first routine run from this table is the fourth row's, __sinit_3DFont_cpp. To give such a
// module a routine, fill in its existing row instead of appending a new one. The filled-in keys
// rise down the table, which helps to spot a misplaced row.
const std::array<StaticInitialiserRow, 123> kStaticInitialisers = {{
    {0, nullptr, "__sinit_KVMain_cpp"},
    {0, nullptr, "__sinit_FS_Registry_cpp"},
    {0, nullptr, "__sinit_FS_System_cpp"},
    {0x1000757c, __sinit_3DFont_cpp, "__sinit_3DFont_cpp"},
    {0x1000fff0, __sinit_Advisor_cpp, "__sinit_Advisor_cpp"},
    {0x1001c34c, __sinit_AdvisorScoring_cpp, "__sinit_AdvisorScoring_cpp"},
    {0x10021074, __sinit_HoardingsBalance_cpp, "__sinit_HoardingsBalance_cpp"},
    {0, nullptr, "__sinit_MainBalance_cpp"},
    {0, nullptr, "__sinit_OnlineBalance_cpp"},
    {0, nullptr, "__sinit_OptionsBalance_cpp"},
    {0, nullptr, "__sinit_SoundBalance_cpp"},
    {0, nullptr, "__sinit_KVAdvisor_cpp"},
    {0, nullptr, "__sinit_KVCamera_cpp"},
    {0x100459f4, __sinit_KVCoaster_cpp, "__sinit_KVCoaster_cpp"},
    {0, nullptr, "__sinit_KVConfig_cpp"},
    {0x1006c134, __sinit_KVRide_cpp, "__sinit_KVRide_cpp"},
    {0x1006fd80, __sinit_Debug_cpp, "__sinit_Debug_cpp"},
    {0, nullptr, "__sinit_HLSprite_cpp"},
    {0, nullptr, "__sinit_Colours_cpp"},
    {0x1007de28, __sinit_intrface_cpp, "__sinit_intrface_cpp"},
    {0, nullptr, "__sinit_Mouse_cpp"},
    {0x10088ff4, __sinit_LLCellMouse_cpp, "__sinit_LLCellMouse_cpp"},
    {0x10090b2c, __sinit_LLCellRide_cpp, "__sinit_LLCellRide_cpp"},
    {0, nullptr, "__sinit_LLCellSystem_cpp"},
    {0x100a6be0, __sinit_lobby_cpp, "__sinit_lobby_cpp"},
    {0x100afe1c, __sinit_lobby_globe_cpp, "__sinit_lobby_globe_cpp"},
    {0, nullptr, "__sinit_lobby_island_cpp"},
    {0x100b6ae4, __sinit_lobby_parser_cpp, "__sinit_lobby_parser_cpp"},
    {0x100b7c9c, __sinit_lobby_screen_cpp, "__sinit_lobby_screen_cpp"},
    {0, nullptr, "__sinit_rsse_cpp"},
    {0, nullptr, "__sinit_analyser_cpp"},
    {0, nullptr, "__sinit_Arrival_cpp"},
    {0x100f4754, __sinit_BlockSave_cpp, "__sinit_BlockSave_cpp"},
    {0, nullptr, "__sinit_Entertainer_cpp"},
    {0x100fda00, __sinit_GoldenTickets_cpp, "__sinit_GoldenTickets_cpp"},
    {0x100fef90, __sinit_guard_cpp, "__sinit_guard_cpp"},
    {0, nullptr, "__sinit_Handyman_cpp"},
    {0, nullptr, "__sinit_MapDelta_cpp"},
    {0, nullptr, "__sinit_mechanic_cpp"},
    {0x10105d2c, __sinit_MechanicHQ_cpp, "__sinit_MechanicHQ_cpp"},
    {0, nullptr, "__sinit_Object_cpp"},
    {0x10116418, __sinit_Peep_cpp, "__sinit_Peep_cpp"},
    {0x1011ba64, __sinit_Person_cpp, "__sinit_Person_cpp"},
    {0x10120bc8, __sinit_PersonQueue_cpp, "__sinit_PersonQueue_cpp"},
    {0, nullptr, "__sinit_Researcher_cpp"},
    {0x101247c4, __sinit_ResearchLab_cpp, "__sinit_ResearchLab_cpp"},
    {0, nullptr, "__sinit_staff_cpp"},
    {0, nullptr, "__sinit_StaffDB_cpp"},
    {0x1012c538, __sinit_StaffHQ_cpp, "__sinit_StaffHQ_cpp"},
    {0x1012ec48, __sinit_Thing_cpp, "__sinit_Thing_cpp"},
    {0x10130564, __sinit_TrainingCentre_cpp, "__sinit_TrainingCentre_cpp"},
    {0x10130e70, __sinit_vector2d_cpp, "__sinit_vector2d_cpp"},
    {0, nullptr, "__sinit_vehicle_cpp"},
    {0x10136060, __sinit_VehicleCallbacks_cpp, "__sinit_VehicleCallbacks_cpp"},
    {0x10141c14, __sinit_World_cpp, "__sinit_World_cpp"},
    {0x101435c4, __sinit_ui_visitorStatus_cpp, "__sinit_ui_visitorStatus_cpp"},
    {0x10146e9c, __sinit_ActionRecorder_cpp, "__sinit_ActionRecorder_cpp"},
    {0, nullptr, "__sinit_Clock_cpp"},
    {0, nullptr, "__sinit_Game_cpp"},
    {0x1014b5cc, __sinit_InGame_cpp, "__sinit_InGame_cpp"},
    {0x1014bf38, __sinit_ExitErr_cpp, "__sinit_ExitErr_cpp"},
    {0x101512fc, __sinit_keyboard_cpp, "__sinit_keyboard_cpp"},
    {0, nullptr, "__sinit_Main_Cpp"},
    {0x10157010, __sinit_RideDB_cpp, "__sinit_RideDB_cpp"},
    {0, nullptr, "__sinit_SaveLoad_cpp"},
    {0, nullptr, "__sinit_Text_cpp"},
    {0, nullptr, "__sinit_KVOptions_cpp"},
    {0, nullptr, "__sinit_KVSettings_cpp"},
    {0, nullptr, "__sinit_VanillaTime_cpp"},
    {0, nullptr, "__sinit_FS_MasterSave_cpp"},
    {0x10178308, __sinit_FS_Online_cpp, "__sinit_FS_Online_cpp"},
    {0x1017ddb4, __sinit_FS_OnlineList_cpp, "__sinit_FS_OnlineList_cpp"},
    {0, nullptr, "__sinit_FS_UserInfo_cpp"},
    {0x101877b8, __sinit_ui_main_cpp, "__sinit_ui_main_cpp"},
    {0x1018bda8, __sinit_ui_utils_cpp, "__sinit_ui_utils_cpp"},
    {0, nullptr, "__sinit_ui_tooltip_cpp"},
    {0x101902e8, __sinit_ui_textmanager_cpp, "__sinit_ui_textmanager_cpp"},
    {0x101946ac, __sinit_ui_StatusPanel_cpp, "__sinit_ui_StatusPanel_cpp"},
    {0x1019592c, __sinit_ui_allKidsPanel_cpp, "__sinit_ui_allKidsPanel_cpp"},
    {0x10199e84, __sinit_ui_allStaffPanel_cpp, "__sinit_ui_allStaffPanel_cpp"},
    {0x1019ad70, __sinit_ui_bogStatus_cpp, "__sinit_ui_bogStatus_cpp"},
    {0x1019e260, __sinit_ui_entryPricePanel_cpp, "__sinit_ui_entryPricePanel_cpp"},
    {0x1019eea0, __sinit_ui_FeatureStatus_cpp, "__sinit_ui_FeatureStatus_cpp"},
    {0x101a0dbc, __sinit_ui_FinancePanel_cpp, "__sinit_ui_FinancePanel_cpp"},
    {0x101a8df4, __sinit_ui_mainpanel2_cpp, "__sinit_ui_mainpanel2_cpp"},
    {0x101adbe4, __sinit_ui_parkStatus_cpp, "__sinit_ui_parkStatus_cpp"},
    {0x101afa90, __sinit_ui_playerLogin_cpp, "__sinit_ui_playerLogin_cpp"},
    {0x101b30c8, __sinit_ui_Postcard_cpp, "__sinit_ui_Postcard_cpp"},
    {0x101b8c8c, __sinit_ui_ridepanel_cpp, "__sinit_ui_ridepanel_cpp"},
    {0x101bc3ec, __sinit_ui_RideStatus_cpp, "__sinit_ui_RideStatus_cpp"},
    {0x101bdfb8, __sinit_ui_shopStatus_cpp, "__sinit_ui_shopStatus_cpp"},
    {0x101bf2dc, __sinit_ui_StaffCostsPanel_cpp, "__sinit_ui_StaffCostsPanel_cpp"},
    {0x101c0cdc, __sinit_ui_staffPanel_cpp, "__sinit_ui_staffPanel_cpp"},
    {0x101c2b10, __sinit_ui_showStatus_cpp, "__sinit_ui_showStatus_cpp"},
    {0x101c40f0, __sinit_ui_staffRoomStatus_cpp, "__sinit_ui_staffRoomStatus_cpp"},
    {0x101c5bec, __sinit_ui_staffStatus_cpp, "__sinit_ui_staffStatus_cpp"},
    {0x101c6738, __sinit_ui_upgradeStatus_cpp, "__sinit_ui_upgradeStatus_cpp"},
    {0x101cac94, __sinit_UI_Base_cpp, "__sinit_UI_Base_cpp"},
    {0x101e0cec, __sinit_ui_cityLobbyController_cpp, "__sinit_ui_cityLobbyController_cpp"},
    {0x101e1e3c, __sinit_ui_islandLobbyController_cpp, "__sinit_ui_islandLobbyController_cpp"},
    {0x101e2450, __sinit_ui_onlineCityInfoOverlay_cpp, "__sinit_ui_onlineCityInfoOverlay_cpp"},
    {0x101e2c78, __sinit_ui_onlineLogin_cpp, "__sinit_ui_onlineLogin_cpp"},
    {0x101e3628, __sinit_ui_onlineNewsPanel_cpp, "__sinit_ui_onlineNewsPanel_cpp"},
    {0x101e551c, __sinit_ui_onlineOutbox_cpp, "__sinit_ui_onlineOutbox_cpp"},
    {0x101ea5d8, __sinit_ui_onlineParkFindPanel_cpp, "__sinit_ui_onlineParkFindPanel_cpp"},
    {0x101ebae0, __sinit_ui_onlineParkInfoPanel_cpp, "__sinit_ui_onlineParkInfoPanel_cpp"},
    {0x101ec90c, __sinit_ui_onlineParkListPanel_cpp, "__sinit_ui_onlineParkListPanel_cpp"},
    {0x101ecfe8, __sinit_ui_publishParkPanel_cpp, "__sinit_ui_publishParkPanel_cpp"},
    {0, nullptr, "__sinit_ui_ErrorDisplay_cpp"},
    {0x101f7c74, __sinit_ui_IME_cpp, "__sinit_ui_IME_cpp"},
    {0, nullptr, "__sinit_ui_iterators_cpp"},
    {0x101fc260, __sinit_ui_mainmenu_cpp, "__sinit_ui_mainmenu_cpp"},
    {0x101fd668, __sinit_FS_LoadSave_cpp, "__sinit_FS_LoadSave_cpp"},
    {0x10200bf0, __sinit_KVEmbed_cpp, "__sinit_KVEmbed_cpp"},
    {0x1020afc0, __sinit_email_cpp, "__sinit_email_cpp"},
    {0x10213548, __sinit_OnlinePerson_cpp, "__sinit_OnlinePerson_cpp"},
    {0x1022a06c, __sinit_online_cpp, "__sinit_online_cpp"},
    {0x1022bacc, __sinit_ui_worldLobbyController_cpp, "__sinit_ui_worldLobbyController_cpp"},
    {0x102319d4, __sinit_ui_2dmap_cpp, "__sinit_ui_2dmap_cpp"},
    {0x1023331c, __sinit_KVGlobals_cpp, "__sinit_KVGlobals_cpp"},
    {0, nullptr, "__sinit_GameSys_cpp"},
    {0, nullptr, "__sinit_ResolutionBalance_cpp"},
    {0, nullptr, "__sinit_KVDialog_cpp"},
}};

namespace {

// Read by the crash handler on any thread.
std::atomic<const char*> gRunning{nullptr};

}  // namespace

namespace kvl::launcher {

// Works on a bare pointer and a count, so the two tables can share it despite their different
// array lengths. The routines run one after another on the calling thread, and each must return
// before the next starts. The kind only fills the log line and has no influence on what runs. With
// a count of 0 nothing is logged and the running name is simply cleared. The running name is a
// single shared slot, so a routine must not call this function itself: the inner run would clear
// the name while the outer routine was still at work.
void RunInitialiserRows(const StaticInitialiserRow* rows, size_t count, const char* kind) {
  for (size_t i = 0; i < count; ++i) {
    const StaticInitialiserRow& row = rows[i];
    // The test comes before the log line and the name store, so a skipped row leaves no trace in
    // either. It also keeps a zeroed row, whose name is null, from reaching the %s below.
    if (!row.routine) continue;
    // Written before the call so that a routine which crashes or hangs is already named by the
    // last such line in the log. The key is padded to eight hex digits; the 3DFont row gives
    // "static initialiser 0x1000757c __sinit_3DFont_cpp".
    Log("%s initialiser 0x%08x %s", kind, row.key, row.name);
    // Must come before the call, or a crash inside the routine would be reported under the
    // previous row's name or none. Only the pointer is stored, not the text, so a row's name has
    // to outlive the run; the tables use string literals, which last as long as the program.
    gRunning.store(row.name);
    // Nothing is caught or checked here. An exception leaving a routine would end the loop, skip
    // the remaining rows and leave this row's name in place, because the clearing store after the
    // loop would not be reached.
    row.routine();
  }
  // Without this, a crash later in the game would be blamed on the last routine that ran. The slot
  // is cleared once per table and not after each row, so while the next row's log line is being
  // written it still holds the name of the row before.
  gRunning.store(nullptr);
}

}  // namespace kvl::launcher

// Has no guard against a second call: calling it again would run every routine again, over globals
// the game may have changed since. Keeping it to one call is up to the caller.
void RunStaticInitialisers() {
  // The library table has to finish before the game's own table starts; the two calls are
  // sequential, so the order of these lines is the order of the tables. The running name goes back
  // to null between them.
  kvl::launcher::RunInitialiserRows(kLibraryInitialisers.data(), kLibraryInitialisers.size(), "library");
  // The count comes from the array itself, so a changed table length needs no edit here. It
  // includes the rows without a routine, which means that fewer "static" lines appear in the log
  // than the table has rows.
  kvl::launcher::RunInitialiserRows(kStaticInitialisers.data(), kStaticInitialisers.size(), "static");
}

// Answers a snapshot that can be out of date as soon as it is returned. It is null before the
// first routine, between the two tables and after the last one, so a caller has to test it before
// printing. The text belongs to the row and must not be freed.
const char* RunningStaticInitialiser() { return gRunning.load(); }
