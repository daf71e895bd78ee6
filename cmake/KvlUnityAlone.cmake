# Library files compiled on their own rather than in a unity batch (cmake/KvlLibrary.cmake): each
# declares names of its own that a file it would share a batch with uses or declares too, so one
# translation unit could make a call pick another overload or a name mean another entity.
# scripts/check-unity.py finds them (the CTest test check_unity runs it over the batches CMake
# writes); the comment names what is shared.
set(KVL_UNITY_ALONE
  assets/apm_hfs.cpp  # Source
  assets/archive_source.cpp  # Blob Source Stream
  assets/bkw_convert.cpp  # using-directive bkw
  assets/bkw_disc.cpp  # ContainerName Dir EndsWith Reset StartsWith kWorlds
  assets/bkw_fsh.cpp  # Le16 Le32 Refuse
  assets/bkw_island_gates.cpp  # U16 U32
  assets/bkw_island_pieces.cpp  # Add IsSignStem kPi
  assets/bkw_islands.cpp  # using-directive bkw_island
  assets/bkw_items.cpp  # using-directive bkw
  assets/bkw_lobby_music.cpp  # Entry Le16 Le32 Put32 Refuse
  assets/bkw_lobby_sea.cpp  # Near U16 U32
  assets/bkw_md2.cpp  # Fail kMiniRecord
  assets/bkw_members.cpp  # using-directive bkw
  assets/bkw_mesh_ops.cpp  # Lower
  assets/bkw_obstacle_merge.cpp  # Text
  assets/bkw_sam.cpp  # At
  assets/bkw_scripts.cpp  # Le32 kVersion
  assets/bkw_sea_node.cpp  # Fail
  assets/bkw_sfx.cpp  # Le32
  assets/bkw_sprites.cpp  # using-directive bkw
  assets/bkw_terrain_grid.cpp  # U32
  assets/bkw_uv_anim.cpp  # F32 Fail Set32 U16 U32
  assets/bkw_wake.cpp  # Fits Le32
  assets/bkw_wave_bands.cpp  # Fail
  assets/bkw_world.cpp  # using-directive bkw
  assets/bkw_world_sam.cpp  # using-directive bkw
  assets/bkw_world_settings.cpp  # using-directive bkw
  assets/cab.cpp  # Source Stream U16 U32 kHeaderSize
  assets/folder_source.cpp  # Source Stream
  assets/icon.cpp  # Bit
  assets/icon_png.cpp  # kSignature
  assets/icon_windows.cpp  # Le16 Le32
  assets/import_paths.cpp  # File
  assets/import_status.cpp  # EndsWith kRecordFinderInfo
  assets/importer.cpp  # using-directive import_paths
  assets/installshield.cpp  # Stream
  assets/iso9660.cpp  # Blob Le32 Source Stream
  assets/macbinary.cpp  # Source
  assets/md2_indices.cpp  # U16
  assets/ps1_convert.cpp  # Cross Dot QDot
  assets/ps1_convert_files.cpp  # Lower
  assets/ps1_convert_model.cpp  # PutFloat
  assets/ps1_disc.cpp  # using-directive console
  assets/ps2_convert.cpp  # EndsWith
  assets/ps2_disc.cpp  # Require Trim Upper
  assets/ps2_model.cpp  # using-directive ps2
  assets/settings_copies.cpp  # using-directive import_paths
  assets/sniff.cpp  # Blob Descriptor
  assets/source.cpp  # Blob
  assets/unofficial_install.cpp  # Extension ReadWhole
  assets/unofficial_naming.cpp  # Listed
  assets/verified.cpp  # using-directive import_paths
  assets/volume_set.cpp  # EndsWith
  assets/wad.cpp  # Source
  assets/walk.cpp  # Source Stream
  assets/zip.cpp  # Source Stream U16 U32
  content/asset_packs.cpp  # Kept
  content/content_overlay.cpp  # ChildNoCase LaidRides LessNoCase kWhiteSpace
  content/mods_catalog.cpp  # kForBonusRides
  content/ps2_drawing.cpp  # kPi
  engine/maths.cpp  # At
  engine/rain.cpp  # Vertex
  engine/render_list.cpp  # Before
  engine/texture_cache.cpp  # DestArea
  game/coasters/coaster_balance.cpp  # using-directive balance_rows
  game/coasters/coaster_collision.cpp  # Grow
  game/coasters/coaster_edit.cpp  # using-directive coaster_edit
  game/coasters/coaster_excitement.cpp  # kCoasterPi
  game/coasters/coaster_instances.cpp  # BraceSet
  game/coasters/coaster_move.cpp  # using-directive coaster_edit
  game/coasters/coaster_placement.cpp  # using-directive coaster_edit
  game/coasters/coaster_pylon_models.cpp  # kPylonPlacement
  game/coasters/coaster_queue.cpp  # CarsOf
  game/coasters/coaster_save.cpp  # Reader
  game/coasters/coaster_sounds.cpp  # ActiveTrains
  game/coasters/coaster_spline.cpp  # Distance
  game/coasters/coaster_track.cpp  # Distance
  game/coasters/skirt_deform.cpp  # At
  game/economy/advisor_balance.cpp  # using-directive balance_rows
  game/economy/advisor_park.cpp  # TypesAvailable
  game/economy/advisor_scorers.cpp  # N
  game/economy/advisor_scoring.cpp  # gGameType
  game/economy/advisor_speech.cpp  # Flags S __attribute__
  game/economy/bank_account.cpp  # Balance
  game/economy/challenges.cpp  # using-directive balance_rows
  game/economy/object.cpp  # Value kInitDuration kInitSpeed kWhichTrackType
  game/economy/object_admission.cpp  # kInitSpeed kMaxCapacity kWhichTrackType
  game/economy/object_money.cpp  # gGameType kShopType
  game/economy/object_queue.cpp  # TrackType kWhichTrackType
  game/economy/object_wear.cpp  # gGameType
  game/economy/park_analyser.cpp  # kDay
  game/economy/research_lab.cpp  # Value
  game/economy/staff_hq.cpp  # ListHead
  game/in_game.cpp  # Take
  game/input/key_actions.cpp  # ThemeName
  game/input/key_tables.cpp  # Free
  game/interface/InterfaceDrawEngine.cpp  # MESHNODE_NOTDRAWN
  game/interface/InterfaceEditBox.cpp  # W16
  game/interface/InterfaceListBox.cpp  # W16
  game/interface/InterfaceListControl2.cpp  # W16
  game/interface/InterfaceTextObjectSprite.cpp  # Plain
  game/interface/InterfaceWindowBuild.cpp  # NarrowAncestors W16
  game/interface/UI_Colours.cpp  # Text
  game/panels/cash_panel.cpp  # ButtonRow
  game/panels/finance_panel.cpp  # DressLabel kSpanButtons kSpanLabels
  game/panels/load_save_panels.cpp  # Open
  game/panels/loans_panel.cpp  # Bank Rect
  game/panels/main_panel.cpp  # Find Rect
  game/panels/options_panel.cpp  # R Row
  game/panels/player_login_panel.cpp  # R
  game/panels/research_panel.cpp  # gGameType
  game/panels/ride_list_panel.cpp  # Child
  game/panels/slideout_panels.cpp  # Step Word
  game/panels/ui_FeatureStatus.cpp  # BuildTable Button R StatusWindow
  game/panels/ui_RideStatus.cpp  # Button Label R kAdvice kCustomers kErase kExcitement kList kMove kName kNext kOpen kPanel kPrevious kResale kStateText kStatus kView
  game/panels/ui_all_items.cpp  # Analyser Frame KindRow Rect kAdvice kKinds kRefreshTimer
  game/panels/ui_all_kids.cpp  # CellsOf DressText List UpdateListEntries kAdvice kColumns kRefreshTimer
  game/panels/ui_all_staff.cpp  # CellsOf IsStaffModel List StaffOfRow kAdvice kNameUnits
  game/panels/ui_bogStatus.cpp  # R kAdvice
  game/panels/ui_hire.cpp  # Box Label List kAdvice kPreviewCode
  game/panels/ui_iterators.cpp  # UI_ITER_RESEARCHERS
  game/panels/ui_meshes.cpp  # Load
  game/panels/ui_object_state.cpp  # Striking
  game/panels/ui_shopStatus.cpp  # Button Label R kAdvice kApplyAll kCustomers kErase kHappiness kList kMove kName kNext kOpen kPanel kPrevious kPrice kPriceTitle kProfit kResale kSatisfaction kStateText kStatus kTakings kView
  game/panels/ui_showStatus.cpp  # Box Button R kAdvice kCustomers kErase kList kMove kName kNext kOpen kPanel kPrevious kResale kStateText kStatus kView
  game/panels/ui_staffStatus.cpp  # kAdvice
  game/panels/ui_visitorStatus.cpp  # StatusChild kAdvice
  game/people/arrival.cpp  # SaturateToInt
  game/people/bkw_visitors.cpp  # ObjectOf
  game/people/bkw_walkers.cpp  # CellX CellY
  game/people/entertainer.cpp  # Draw GradeOf Tick kStandScript
  game/people/guard.cpp  # Draw GradeOf Tick kStandScript
  game/people/handyman.cpp  # Draw GradeOf ObjectOf Tick Value kRideDeleted kStandScript kWalkScript
  game/people/mechanic.cpp  # Draw Tick kRideDeleted kStandScript kWalkScript
  game/people/peep.cpp  # Rand SaturateToInt kRideDeleted
  game/people/peep_draw.cpp  # Clamp SaturateToInt
  game/people/person.cpp  # Clamp Draw Locate Tick kRideDeleted kStandScript kWalkScript
  game/people/person_decide.cpp  # ObjectOf Saturate Tick
  game/people/person_ride.cpp  # Clamp Draw Tick
  game/people/person_states.cpp  # Draw Tick
  game/people/staff.cpp  # Draw Tick kFirstNameTable
  game/people/vehicle.cpp  # Saturate
  game/rides/bkw_lake.cpp  # Point
  game/rides/bumper_layout.cpp  # Trace
  game/rides/bumper_motion.cpp  # Scale Trace
  game/rides/bumper_riders.cpp  # Trace
  game/rides/bumper_save.cpp  # ReadWord Trace WriteWord
  game/rides/bumper_system.cpp  # Trace
  game/rides/flying_rides.cpp  # Trace
  game/rides/ride_anim.cpp  # ModelOf
  game/rides/ride_balance.cpp  # using-directive balance_rows
  game/rides/ride_instances.cpp  # Count Probe kProbeFailed
  game/rides/ride_kind_commands.cpp  # Owner Report kWalkNode
  game/rides/ride_placement.cpp  # Root
  game/rides/ride_preview.cpp  # Unlink
  game/rides/ride_surfaces.cpp  # RootNode
  game/rides/rsse_fx.cpp  # Bank DrawPeep Report Unlink
  game/rides/rsse_interp.cpp  # Report
  game/rides/rsse_save.cpp  # Report
  game/rides/rsse_scripts.cpp  # Word
  game/rides/sign_filters.cpp  # At
  game/rides/sign_render.cpp  # using-directive NS_Tessel
  game/save/action_recorder.cpp  # OnMap
  game/save/bkw_repairs.cpp  # kEdge
  game/save/bkw_shut_cells.cpp  # kEdge
  game/save/file_paths.cpp  # Resources
  game/save/master_save.cpp  # using-directive balance_rows
  game/save/ride_names.cpp  # Length
  game/save/save_extras.cpp  # Get SaveTag
  game/save/save_slots.cpp  # Widen
  game/save/user_info.cpp  # Text
  game/shell/balance.cpp  # IsLetter
  game/shell/shell_balance.cpp  # using-directive balance_rows
  game/sprites/particles.cpp  # W
  game/sprites/sprite_draw_lists.cpp  # kMapCells
  game/view/bkw_scenery.cpp  # using-directive kvl
  game/view/camera.cpp  # Clamp Field KeepInside gPortFreeCamera kPi
  game/view/first_person.cpp  # kPi
  game/view/level_lights.cpp  # Normalise
  game/view/mesh_instancing.cpp  # Align8 Offset
  game/world/bridges.cpp  # using-directive track_walk
  game/world/cell_mesh_sets.cpp  # Load
  game/world/cell_tools_mouse.cpp  # Bank
  game/world/dynamic_cell_meshes.cpp  # Flags
  game/world/fence_walks.cpp  # using-directive track_walk
  game/world/land_purchase.cpp  # kHoardingImageSide
  game/world/map.cpp  # kThingArraySize
  game/world/map_cell.cpp  # HvCount
  game/world/map_cell_tiles.cpp  # HvCount INT32_MIN kGrassTile kGroundTile kSetGround kSides
  game/world/map_tile_tables.cpp  # A
  game/world/park_fence.cpp  # using-directive track_walk, park_fence
  game/world/park_sounds.cpp  # Free
  game/world/ride_footprints.cpp  # Value
  game/world/ride_hoardings.cpp  # ThemeName
  game/world/sky_objects.cpp  # Value
  game/world/thing.cpp  # gGameType
  game/world/track_walks.cpp  # using-directive track_walk
  game/world/world.cpp  # gGameType
  game/world/world_gates.cpp  # MakeFeature
  host/file_handles.cpp  # Exists
  host/mac_files.cpp  # NameOf UFolder
  host/msl_filebuf.cpp  # Files Unit
  host/msl_list_vector.cpp  # At C
  host/msl_locale.cpp  # Release
  host/msl_string.cpp  # Construct Text
  launcher/app_identity.cpp  # EndsWith
  launcher/bundle_plist.cpp  # Entry
  launcher/command_line.cpp  # Click Data Edition Eur GameAppTest Import Key Program Verify Wheel WindowSize
  launcher/converted_refresh.cpp  # FileName
  launcher/crash_report.cpp  # Report SameFile WriteAll
  launcher/hooks.cpp  # using-directive kvl
  launcher/installed_app.cpp  # kAppName
  launcher/launcher_main.cpp  # gGlErrorsIni gGroundPadIni gOnlineServerFound gOnlineServerSetting
  launcher/log_export.cpp  # Failed
  launcher/ui/draw.cpp  # kPi
  launcher/ui/game_settings.cpp  # UsEdition
  launcher/ui/launcher_ui.cpp  # kButton kHeading kMargin kTitle
  launcher/ui/widgets_tiles.cpp  # kTitleStyle
  online/chat_calls.cpp  # Connect Narrow Send Wide
  online/chat_panel.cpp  # kMsgClose kMsgCommand kMsgShow
  online/chat_satellites.cpp  # SatelliteOnlineParkInfoPanelCancelCallback
  online/ftp_hooks.cpp  # namespace ftp
  online/lobby_descriptors.cpp  # ThemeDescriptorSink Widen
  online/lobby_flying.cpp  # FrameStep NextSeed Text Unit
  online/lobby_globe.cpp  # FrameStep Globals
  online/lobby_meshes.cpp  # Text
  online/lobby_online_islands.cpp  # Widen
  online/loom_ftp.cpp  # Close Queue Reply Run
  online/online_chat_link.cpp  # OnlineChatLink Word
  online/online_city.cpp  # Language
  online/online_city_panels.cpp  # EditBox kMsgClose kMsgCommand kMsgCreated kMsgDestroyed kMsgEscape kMsgReturn kMsgShow kMsgTab
  online/online_commands.cpp  # Text
  online/online_download.cpp  # Narrow kRowUnreachable
  online/online_lists.cpp  # Narrow Wide kRowUnreachable
  online/online_login.cpp  # namespace loom
  online/online_news_panel.cpp  # kMsgClose kMsgCommand kMsgCreated kMsgDestroyed kMsgScrolled kMsgShow
  online/online_park_info_panel.cpp  # Advisor ClearAdvisor Line LobbyWindow Number Row kKeyEscape kMsgClose kMsgCommand kMsgDestroyed kMsgKeyUp kMsgShow
  online/online_park_panels.cpp  # Cell ParkList kListFont kMsgClose kMsgCommand kMsgDestroyed
  online/online_park_view.cpp  # kMsgClose kMsgFrame
  online/online_responses.cpp  # Text Wide
  online/online_shims.cpp  # At Erase Find Insert LinkTo Node
  online/online_upload.cpp  # Narrow namespace loom
  online/outbox.cpp  # NodeAt
  online/outbox_marks.cpp  # NodeAt
  online/outbox_panel.cpp  # Wide
  online/postcard_address_book.cpp  # Wide kMsgClose kMsgDestroyed
  online/postcard_mail.cpp  # Release
  online/postcard_panel.cpp  # kMsgClose kMsgDestroyed
  online/signup_forms.cpp  # Row
  online/signup_requests.cpp  # kUnreachableText
  online/swear_filter.cpp  # Length
  platform/ddraw.cpp  # Create Enter
  platform/gdi.cpp  # Handle
  platform/gl_backend.cpp  # Text
  platform/key_repeat.cpp  # IsModifierKey
  platform/offscreen.cpp  # Target
  platform/upixels.cpp  # R
  platform/vk_device.cpp  # R
  platform/vk_draw.cpp  # R
  platform/vk_gl_state.cpp  # R
  platform/vk_resources.cpp  # R
  platform/vk_targets.cpp  # R
  sound/XnAudioPlaceHolder.cpp  # Lock kListenerFixed
  sound/XnPlaceHolderList.cpp  # Lock
  sound/XnSentences.cpp  # Lock
  studio/QdLog.cpp  # Open
  studio/XnIResourceIndex.cpp  # Word16 Word32
  studio/XnWadStorageAccess.cpp  # Le32
  studio/draw/BromBMP.cpp  # Describe Le16 Le32 ReadAll
  studio/draw/BromGIF.cpp  # Le16 ReadAll
  studio/draw/BromGLL.cpp  # Describe Word
  studio/draw/BromIFF.cpp  # Le16
  studio/draw/Draw.cpp  # Whole
  studio/draw/MaskConverter.cpp  # Line RotateRight
  studio/draw/RenderClasses.cpp  # using-directive kvl
  studio/draw/RenderEngines.cpp  # using-directive kvl
  studio/draw/XnFontRender.cpp  # Layout
  studio/draw/XnPixFormat.cpp  # RotateRight
  studio/draw/jpeg_bridge.cpp  # ErrorHook Find
  tests/kit/bkw_banks.cpp  # Bytes Put16 Put32 Row
  tests/kit/bkw_copy.cpp  # Bytes Put16 Put32 Text
  tests/kit/bkw_islands.cpp  # Bytes Text namespace island
  tests/kit/bkw_world_copy.cpp  # Bytes
  tests/kit/content_rides.cpp  # namespace fs
  tests/kit/economy_sam.cpp  # Levels
  tests/kit/game_data.cpp  # WriteFile
  tests/kit/installshield_writer.cpp  # Put16 Put32
  tests/kit/models.cpp  # namespace island
  tests/kit/park_items.cpp  # Add Script
  tests/kit/pictures.cpp  # Pack
  tests/kit/pictures_more.cpp  # Text
  tests/kit/ps2_disc.cpp  # Folder Text
  tests/kit/signup_server.cpp  # Put16 Put32
  tests/kit/sprite_files.cpp  # Put16 Put32
)
