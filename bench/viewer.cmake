# The picture viewer on a 16x cloud (bench/viewer.sh).
add_executable(viewer_bench ${CMAKE_CURRENT_LIST_DIR}/viewer_bench.cpp)
target_link_libraries(viewer_bench PRIVATE songloom_gui Qt5::Test)
