# The editor's widgets: bar cells, flash lights and flash sliders.
vorlek_add_editor_test(editor_widget_tests
    WidgetTestKit.h
    WidgetPaintTest.cpp
    WidgetCountdownTest.cpp)

# Heap calls and thread creation when countdowns are requested: a binary of
# its own, because it replaces the allocator and pthread_create.
vorlek_add_editor_test(editor_widget_allocation_tests
    ../common/AllocationCounter.h
    ../common/AllocationCounter.cpp
    ../common/ThreadCounter.h
    ../common/ThreadCounter.cpp
    WidgetTestKit.h
    WidgetAllocationTest.cpp)
target_link_libraries(editor_widget_allocation_tests PRIVATE ${CMAKE_DL_LIBS})
