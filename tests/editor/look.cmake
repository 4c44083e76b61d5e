# The textured look-and-feel, pixel by pixel, painted into images (no display).
vorlek_add_editor_test(editor_look_tests
    LookTestSupport.h
    LookAndFeelTest.cpp
    LookAndFeelLabelTest.cpp)
