# The Chinese word segmenter: header-only cppjieba and limonp, unpacked into
# .deps/ by scripts/setup.d/20-cppjieba.sh. Configuring stops here when they
# are missing, since the keywords cannot be built without them.
set(SONGLOOM_DEPS_DIR ${PROJECT_SOURCE_DIR}/.deps)
if(NOT EXISTS ${SONGLOOM_DEPS_DIR}/cppjieba/include/cppjieba/Jieba.hpp)
    message(FATAL_ERROR "cppjieba is missing from ${SONGLOOM_DEPS_DIR}: run scripts/setup.sh")
endif()
add_library(songloom_segmenter INTERFACE)
# SYSTEM keeps their warnings out of ours.
target_include_directories(songloom_segmenter SYSTEM INTERFACE
    ${SONGLOOM_DEPS_DIR}/cppjieba/include
    ${SONGLOOM_DEPS_DIR}/limonp/include)
