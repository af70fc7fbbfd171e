songloom_add_test(test_cloud_render SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cloud_render.cpp LABELS render)
find_package(PNG REQUIRED)
songloom_add_test(test_png_stream SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_png_stream.cpp LABELS render)
target_link_libraries(test_png_stream PRIVATE PNG::PNG ZLIB::ZLIB)
