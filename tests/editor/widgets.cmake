# The editor's widgets: bar cells, flash lights and flash sliders.
vorlek_add_editor_test(editor_widget_tests
    WidgetTestKit.h
    WidgetPaintTest.cpp
    WidgetCountdownTest.cpp)
