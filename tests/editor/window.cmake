# The editor window and the drum map window, built and driven in-process
# without a display.
vorlek_add_editor_test(editor_window_tests
    EditorTestKit.h
    EditorWindowTest.cpp
    EditorDrumMapTest.cpp
    EditorHandlersTest.cpp
    EditorEventsTest.cpp
    EditorOpeningTest.cpp)

# Heap calls and thread creation counted where the audio thread works: the
# widgets' countdowns requested from another thread, and blocks with the
# editor open. A binary of its own, because it replaces the allocator and
# pthread_create.
vorlek_add_editor_test(editor_allocation_tests
    ../common/AllocationCounter.h
    ../common/AllocationCounter.cpp
    ../common/ThreadCounter.h
    ../common/ThreadCounter.cpp
    ../common/DenseMidi.h
    WidgetTestKit.h
    WidgetAllocationTest.cpp
    EditorTestKit.h
    EditorAllocationTest.cpp)
target_link_libraries(editor_allocation_tests PRIVATE ${CMAKE_DL_LIBS})

# Every editor event at full rate from an audio thread while the editor opens
# and closes (100 times; VORLEK_STRESS_CYCLES sets another number). Meant for
# the sanitizer stages above all: the thread sanitizer for races, the address
# sanitizer for an event that reaches an editor being deleted.
vorlek_add_editor_test(editor_stress_tests
    EditorTestKit.h
    EditorStressTest.cpp)
