# Installation and the Debian package (cpack -G DEB, or scripts/package).
include(GNUInstallDirs)

install(TARGETS velstra velstra-admin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The operators' manual, opened by 帮助 → 联机帮助.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velstra/manual
        FILES_MATCHING PATTERN "*.html" PATTERN "*.png" PATTERN "*.css")
install(FILES ${CMAKE_SOURCE_DIR}/data/velstra.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/icons/velstra.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/data/icons/velstra-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME velstra.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velstra)
set(CPACK_PACKAGE_VENDOR Velstra)
set(CPACK_PACKAGE_CONTACT "Velstra <support@velstra.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "会员营销管理系统: member cards, stored value and the till of a shop")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the executables link come from dpkg-shlibdeps; what is loaded at
# run time (SQL drivers, the SQL Server client, the CJK font, the Chinese Qt
# texts, the X11 platform plugin) is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, libqt6sql6-psql, libqt6sql6-odbc, tdsodbc, fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n")
# Chinese input methods reach the program through fcitx5's Qt 6 module.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fcitx5-frontend-qt6, fcitx5-chinese-addons, cups")
include(CPack)
