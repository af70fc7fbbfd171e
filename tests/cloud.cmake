# Keyword extraction and the word-cloud builders. Both load the segmenter's
# dictionaries from the source tree's data/jieba (made by set-up).
songloom_add_test(test_keywords SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_keywords.cpp LABELS cloud)
songloom_add_test(test_word_cloud SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_word_cloud.cpp LABELS cloud)
target_link_libraries(test_word_cloud PRIVATE PkgConfig::LIBPNG)
# Keywords of the shared benchmark corpora, kept in tests/data/keywords.
set(SONGLOOM_BENCH_DATA "$ENV{SONGLOOM_BENCH_DATA}" CACHE PATH "folder of the shared benchmark corpora")
if(NOT SONGLOOM_BENCH_DATA)
    foreach(candidate ${PROJECT_SOURCE_DIR}/../shared/bench ${PROJECT_SOURCE_DIR}/../../shared/bench)
        if(EXISTS ${candidate}/corpus-50.json AND NOT SONGLOOM_BENCH_DATA)
            get_filename_component(SONGLOOM_BENCH_DATA ${candidate} ABSOLUTE)
        endif()
    endforeach()
endif()
songloom_add_test(test_keywords_corpus SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_keywords_corpus.cpp LABELS cloud)
target_compile_definitions(test_keywords_corpus PRIVATE SONGLOOM_BENCH_DATA="${SONGLOOM_BENCH_DATA}")
# cppjieba (set-up puts it in .deps/) is the measure of the segmenter's cuts.
target_include_directories(test_keywords_corpus SYSTEM PRIVATE
    ${PROJECT_SOURCE_DIR}/.deps/cppjieba/include ${PROJECT_SOURCE_DIR}/.deps/limonp/include)
