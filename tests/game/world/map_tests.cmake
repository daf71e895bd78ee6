# The park map: grids, cells, directions and walls, the save record and the attribute file.
kvl_test(kvl_game_map_tests
  SOURCES map_grid_test.cpp map_cell_test.cpp track_cell_test.cpp
  LIBS kvl_game_world kvl_test_kit kvl_assets_manifest)
