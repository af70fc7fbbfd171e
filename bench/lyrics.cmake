# The lyric spider against the fake service (bench/lyrics.sh runs it).
add_executable(bench_lyric_spider ${CMAKE_CURRENT_LIST_DIR}/lyric_spider_bench.cpp)
target_link_libraries(bench_lyric_spider PRIVATE songloom_core)
# The lyric cleaning on credit-heavy lyrics (bench/lyric_clean.sh runs it).
add_executable(bench_lyric_clean ${CMAKE_CURRENT_LIST_DIR}/lyric_clean_bench.cpp)
target_link_libraries(bench_lyric_clean PRIVATE songloom_core)
