# Keyword extraction and the word-cloud builders. Both load the segmenter's
# dictionaries from the source tree's data/jieba (made by set-up).
songloom_add_test(test_keywords SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_keywords.cpp LABELS cloud)
songloom_add_test(test_word_cloud SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_word_cloud.cpp LABELS cloud)
