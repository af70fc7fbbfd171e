songloom_add_test(test_ranking SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ranking.cpp)
songloom_add_test(test_ranking_browser SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ranking_browser.cpp
                  NETNS LABELS browser)
