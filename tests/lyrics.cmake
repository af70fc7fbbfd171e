# Lyric request, cleaning and the lyric spider.
set(LYRIC_TESTS ${CMAKE_CURRENT_LIST_DIR}/lyrics)

songloom_add_test(test_lyric_clean SOURCES ${LYRIC_TESTS}/test_lyric_clean.cpp)
set(LYRIC_SUPPORT ${LYRIC_TESTS}/fake_service.cpp)
songloom_add_test(test_http SOURCES ${LYRIC_TESTS}/test_http.cpp ${LYRIC_SUPPORT})
# These talk to the compiled-in service port 127.0.0.1:47831.
songloom_add_test(test_lyric_fetch SOURCES ${LYRIC_TESTS}/test_lyric_fetch.cpp ${LYRIC_SUPPORT} NETNS)
songloom_add_test(test_lyric_spider SOURCES ${LYRIC_TESTS}/test_lyric_spider.cpp ${LYRIC_SUPPORT}
                  NETNS TIMEOUT 120)
# Waits out the request's 20 s limit: a program of its own keeps the rest quick.
songloom_add_test(test_lyric_timeout SOURCES ${LYRIC_TESTS}/test_lyric_timeout.cpp ${LYRIC_SUPPORT}
                  NETNS TIMEOUT 90)
songloom_add_test(test_process_pool SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_process_pool.cpp)
# Kills a process of its own in the middle of its store inserts, then runs a
# lyric job against the fake service.
songloom_add_test(test_store_crash SOURCES ${LYRIC_TESTS}/test_store_crash.cpp ${LYRIC_SUPPORT}
                  NETNS TIMEOUT 120)
