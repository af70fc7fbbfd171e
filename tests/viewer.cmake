# The picture viewer: its tile pyramid, scaled copies and window.
songloom_add_test(test_viewer_pyramid SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_viewer_pyramid.cpp LABELS viewer)
target_link_libraries(test_viewer_pyramid PRIVATE ZLIB::ZLIB)
songloom_add_test(test_cloud_viewer SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cloud_viewer.cpp LABELS viewer gui)
find_package(PNG REQUIRED)
target_link_libraries(test_cloud_viewer PRIVATE PNG::PNG)
