# Header-only third-party code unpacked by scripts/setup.d/20-cppjieba.sh.
# SYSTEM keeps their warnings out of ours.
set(SONGLOOM_DEPS_DIR ${PROJECT_SOURCE_DIR}/.deps)
if(NOT EXISTS ${SONGLOOM_DEPS_DIR}/cppjieba/include/cppjieba/Jieba.hpp)
    message(FATAL_ERROR "cppjieba is missing from ${SONGLOOM_DEPS_DIR}: run scripts/setup.sh")
endif()
target_include_directories(songloom_core SYSTEM PRIVATE
    ${SONGLOOM_DEPS_DIR}/cppjieba/include
    ${SONGLOOM_DEPS_DIR}/limonp/include)
