# The park world core: thing table, world and turn, save stream, level set-up, gates and tags.
kvl_test(kvl_game_world_tests
  SOURCES thing_table_test.cpp world_turn_test.cpp world_save_test.cpp tags_gates_test.cpp setup_test.cpp controls_cells_test.cpp
  LIBS kvl_test_ride_records kvl_game_world kvl_game kvl_launcher_core kvl_test_kit kvl_assets_manifest)
target_compile_definitions(kvl_game_world_tests PRIVATE
  KVL_WORLD_CORPUS="${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/world_load")
