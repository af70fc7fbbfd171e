# The word-cloud renderer alone (bench/render.sh runs it beside the reference).
add_executable(cloud_render_bench ${CMAKE_CURRENT_LIST_DIR}/cloud_render_bench.cpp)
target_link_libraries(cloud_render_bench PRIVATE songloom_core)
