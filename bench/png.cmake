# The PNG stream's encoder against the zlib writer it replaced (bench/png.sh).
find_package(PNG REQUIRED)
add_executable(png_bench ${CMAKE_CURRENT_LIST_DIR}/png_bench.cpp)
target_link_libraries(png_bench PRIVATE songloom_core PNG::PNG ZLIB::ZLIB)
