# The park map: grids, cells, directions and walls, the save record and the attribute file.
kvl_test(kvl_game_map_tests
  SOURCES map_grid_test.cpp map_cell_test.cpp track_cell_test.cpp map_cell_edit_test.cpp track_cell_edit_test.cpp map_cell_tiles_test.cpp track_walks_test.cpp bkw_extras_test.cpp
  LIBS kvl_test_ride_records kvl_game_world kvl_test_kit kvl_assets_manifest)

# The terrain, read through the engine's model loader from kit-made models.
kvl_test(kvl_game_terrain_tests
  SOURCES terrain_test.cpp ride_height_maps_test.cpp
  LIBS kvl_game_world kvl_engine kvl_test_kit kvl_assets_manifest)
