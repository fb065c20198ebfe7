# Installing on a desktop: the program, its desktop entry, the MIME types of
# figure (.vtj) and construction (.vtc) files, and the icon in the hicolor
# theme. The "desktop" component installs without the program, so its test
# runs whatever state the program's build is in.
include(GNUInstallDirs)

install(TARGETS veltrisca RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)

set(VLT_PACKAGING_DIR "${CMAKE_CURRENT_LIST_DIR}/../packaging")
install(FILES "${VLT_PACKAGING_DIR}/veltrisca.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
install(FILES "${VLT_PACKAGING_DIR}/veltrisca.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages COMPONENT desktop)
foreach(size 16 24 32 48 64 256)
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/../../src/branding/desktop/icons/icon-${size}.png"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME veltrisca.png COMPONENT desktop OPTIONAL)
endforeach()

if(VLT_TESTS)
  add_test(NAME desktop_install
           COMMAND bash "${VLT_PACKAGING_DIR}/test_install.sh" "${CMAKE_COMMAND}" "${CMAKE_BINARY_DIR}")
endif()
