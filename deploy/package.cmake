# The Debian package: the server, its systemd unit, the unit's settings file
# and the nginx configuration as an example. `make package` builds it with
# the install prefix /usr; its library dependencies come from the binary
# (dpkg-shlibdeps), and its debug information goes to a -dbgsym package.
set(PELLORIAND_DEPLOY ${CMAKE_CURRENT_LIST_DIR})
install(FILES ${PELLORIAND_DEPLOY}/systemd/pelloriand.service
        DESTINATION lib/systemd/system)
install(FILES ${PELLORIAND_DEPLOY}/systemd/pelloriand.default
        DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default RENAME pelloriand)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PELLORIAND_DEPLOY}/nginx/pelloriand.conf ${PELLORIAND_DEPLOY}/nginx/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/nginx)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelloriand)
set(CPACK_PACKAGE_CONTACT "Pelloriand developers <pelloriand@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text tools over HTTP/JSON")
set(CPACK_PACKAGE_DESCRIPTION
    "A stateless HTTP/JSON service that runs 28 small text tools behind\nPOST /v1/convert, with a systemd unit whose settings are in\n/etc/default/pelloriand.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The timestamp tools read the zone database at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS tzdata)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PELLORIAND_DEPLOY}/debian/conffiles ${PELLORIAND_DEPLOY}/debian/postinst
    ${PELLORIAND_DEPLOY}/debian/prerm ${PELLORIAND_DEPLOY}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
