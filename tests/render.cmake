songloom_add_test(test_cloud_render SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cloud_render.cpp LABELS render)
target_link_libraries(test_cloud_render PRIVATE ZLIB::ZLIB)
