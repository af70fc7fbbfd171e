# The picture viewer: its tile pyramid, scaled copies and window.
songloom_add_test(test_viewer_pyramid SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_viewer_pyramid.cpp LABELS viewer)
target_link_libraries(test_viewer_pyramid PRIVATE ZLIB::ZLIB)
