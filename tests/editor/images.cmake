# The editor's embedded images, checked against their generator.
vorlek_add_editor_test(editor_image_tests ImagesTest.cpp)
target_link_libraries(editor_image_tests PRIVATE imagegen_core)
