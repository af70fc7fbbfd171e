# The whole lyric cloud, stage by stage (bench/cloud.sh runs it beside the reference).
add_executable(cloud_bench ${CMAKE_CURRENT_LIST_DIR}/cloud_bench.cpp)
target_link_libraries(cloud_bench PRIVATE songloom_core)
# The keyword extractor's stages beside cppjieba's (bench/cloud.sh runs it).
add_executable(keywords_bench ${CMAKE_CURRENT_LIST_DIR}/keywords_bench.cpp)
target_link_libraries(keywords_bench PRIVATE songloom_core)
target_include_directories(keywords_bench SYSTEM PRIVATE
    ${PROJECT_SOURCE_DIR}/.deps/cppjieba/include ${PROJECT_SOURCE_DIR}/.deps/limonp/include)
