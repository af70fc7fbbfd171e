# The whole lyric cloud, stage by stage (bench/cloud.sh runs it beside the reference).
add_executable(cloud_bench ${CMAKE_CURRENT_LIST_DIR}/cloud_bench.cpp)
target_link_libraries(cloud_bench PRIVATE songloom_core)
