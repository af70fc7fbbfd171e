# cppjieba and limonp, header-only, unpacked into .deps/ by
# scripts/setup.d/20-cppjieba.sh: the measure our segmenter's cuts are held to
# in the tests and the keyword benchmark. Configuring stops here when they are
# missing.
set(SONGLOOM_DEPS_DIR ${PROJECT_SOURCE_DIR}/.deps)
if(NOT EXISTS ${SONGLOOM_DEPS_DIR}/cppjieba/include/cppjieba/Jieba.hpp)
    message(FATAL_ERROR "cppjieba is missing from ${SONGLOOM_DEPS_DIR}: run scripts/setup.sh")
endif()
add_library(songloom_segmenter INTERFACE)
# SYSTEM keeps their warnings out of ours.
target_include_directories(songloom_segmenter SYSTEM INTERFACE
    ${SONGLOOM_DEPS_DIR}/cppjieba/include
    ${SONGLOOM_DEPS_DIR}/limonp/include)
