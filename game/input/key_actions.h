// The key tables' actions: no arguments, a 32-bit result (1 taken, 0 lets the key go on to the next
// table). Actions on the pointed cell do nothing when no cell is pointed.
#pragma once

#include <cstdint>

// System and screens
// The "pause" action (named apart from the C library's pause).
int32_t pause_game();
int32_t ToggleHelpText();
int32_t snapshot();
int32_t continuous_snapshot();
int32_t mainmenu();
int32_t Screen_BuyObject();
int32_t Screen_BuyStaff();
int32_t Screen_ParkStatus();
int32_t Screen_AllItems();
int32_t Screen_AllStaff();
int32_t Screen_AllPeeps();
int32_t Screen_Finance();
int32_t Screen_Loans();
int32_t Screen_StaffCosts();
int32_t Screen_EntryPrice();
int32_t Screen_Research();
int32_t Screen_Map();
int32_t Screen_StaffLoc();
int32_t Screen_PeepLoc();
int32_t TakePostCard();
int32_t CamcorderMode();
int32_t togglegamewindow();
int32_t context_help();
int32_t show_version();

// Time and park
int32_t slow_down_time();
int32_t speed_up_time();
int32_t normal_speed_time();
int32_t open_park();
int32_t close_park();

// Editing
int32_t abort_all_requesters();
int32_t turn_object_clockwise();
int32_t turn_object_counterclockwise();
int32_t enter_area_delete_mode();
int32_t enter_hoarding_mode();
int32_t backtrack();
int32_t delete_ride();
int32_t abort_coaster_edit();

// Saving
int32_t quicksave();
int32_t quickload();
int32_t quicksave_layout();
int32_t quickload_layout();
int32_t recreate_recording();
int32_t recreate_recording_real_time();
int32_t recreate_recording_medium_speed();
int32_t save_recording();

// Pictures and display
int32_t togglehud();
int32_t FPSDisplayToggle();
int32_t RealTimeLightingMasterToggle();
int32_t AnaglyphToggle();
int32_t ToggleFullScreenKey();

// Weather: the weather's own key commands (game/world/weather.h)

// Money, research and awards
int32_t get_doshed_up();
int32_t apply_for_loan_1();
int32_t apply_for_loan_2();
int32_t apply_for_loan_3();
int32_t apply_for_loan_4();
int32_t complete_all_research();
int32_t uncomplete_all_research();
int32_t start_cheating();
int32_t win_ticket_0();
int32_t win_ticket_1();
int32_t win_ticket_2();
int32_t win_ticket_3();
int32_t win_ticket_4();
int32_t win_ticket_5();
int32_t win_ticket_6();
int32_t win_ticket_7();
int32_t win_ticket_8();
int32_t win_ticket_9();

// People and staff
int32_t spawn_person();
int32_t spawn_five_persons();
int32_t spawn_guard();
int32_t spawn_researcher();
int32_t spawn_mechanic();
int32_t spawn_handyman();
int32_t spawn_entertainer();
int32_t spawn_bag_o_staff();
int32_t populate_park();
int32_t clear_patrol_area();
int32_t start_strike();
int32_t show_person_history_info();

// Park state
int32_t place_litter();
int32_t place_vomit();
int32_t place_bomb();
int32_t cheat_cleanup_park();
int32_t create_arrival_vehicle();
int32_t start_winning_sequence();
int32_t start_bankruptcy_sequence();
int32_t force_ride_breakdown();

// Sound, coaster editing, advisor and hoardings
int32_t ChatterToggle();
int32_t OutputCoasterValues();
int32_t ToggleDrawUpSpline();
int32_t DecCoasterConst1();
int32_t IncCoasterConst1();
int32_t DecCoasterConst2();
int32_t IncCoasterConst2();
int32_t TestAdvisor();
int32_t TestAdvisor2();
int32_t TestAdvisor3();
int32_t TestAdvisor4();
int32_t save_hoardings();
int32_t save_complete_hoardings();

// No effect
int32_t force_ride_worn();
int32_t dbgchan0();
int32_t dbgchan1();
int32_t dbgchan2();
int32_t dbgchan3();
int32_t dbgchan4();
int32_t dbgchan5();
int32_t dbgchan6();
int32_t dbgchan7();
int32_t dbgchan8();
int32_t dbgchan9();
int32_t show_script();
int32_t LoadPtclLib();
int32_t select_debug_person();
int32_t set_allow_loops_no_research();
int32_t next_debug_text_mode();
int32_t toggle_cell_flash();
int32_t force_ride_condemned();
int32_t force_ride_fix();
int32_t debug_cell_neighbs();
int32_t debug_cell_dirs();
int32_t debug_track_cell_neighbs();
int32_t debug_hoarding_cell_neighbs();
int32_t debug_track_cell_dirs();
int32_t wheres_my_script();
int32_t park_attraction_value();

// The advisor test's index (starts at 259).
extern int32_t gTestAdvisorIndex;
// The run's toggles: screenshot film, heads-up display, crowd chatter.
extern int32_t gContinuousSnapshot, gHudToggle, gChatterToggle;

// Puts the module's globals into their start state before a game starts.
void __sinit_Debug_cpp();
