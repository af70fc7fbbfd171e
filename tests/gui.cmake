# The window: layout, behaviour, record tables and start-up of the real binary.
songloom_add_test(test_window_layout SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_window_layout.cpp
                  LABELS gui)
songloom_add_test(test_window_behaviour SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_window_behaviour.cpp
                  LABELS gui
                  # Search sends a real request to the compiled service host; no fake may answer it.
                  RESOURCE_LOCK fake_service)
songloom_add_test(test_tables SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tables.cpp LABELS gui)
songloom_add_test(test_window_startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_window_startup.cpp
                  LABELS gui)
target_compile_definitions(test_window_startup PRIVATE SONGLOOM_BINARY="$<TARGET_FILE:songloom>")
add_dependencies(test_window_startup songloom)
songloom_add_test(test_window_search
                  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_window_search.cpp
                          ${CMAKE_CURRENT_LIST_DIR}/lyrics/fake_service.cpp
                  LABELS gui NETNS)
target_include_directories(test_window_search PRIVATE ${CMAKE_CURRENT_LIST_DIR}/lyrics)
songloom_add_test(test_window_feedback
                  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_window_feedback.cpp
                          ${CMAKE_CURRENT_LIST_DIR}/lyrics/fake_service.cpp
                  LABELS gui NETNS TIMEOUT 180)
target_include_directories(test_window_feedback PRIVATE ${CMAKE_CURRENT_LIST_DIR}/lyrics)
