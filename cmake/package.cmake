# Installation and the Debian package (scripts/package.sh): the program and the tools in bin,
# the shipped settings, card list and stop-threshold tables in share/evoka (found there when the
# current directory has none), the manual, the samples, the desktop entry, icon, MIME types,
# AppStream data and the manual pages rendered from their scdoc sources.
include(GNUInstallDirs)
set(pack ${PROJECT_SOURCE_DIR}/packaging)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/evoka)

install(TARGETS wevoka evoka-file evoka-validate RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/evoka.ini ${PROJECT_SOURCE_DIR}/tolk.cfg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/evoka)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/stop-tables DESTINATION ${CMAKE_INSTALL_DATADIR}/evoka)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${doc_dir})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/samples/click-50dB.ABR ${PROJECT_SOURCE_DIR}/samples/click-list.BIN
              ${PROJECT_SOURCE_DIR}/samples/README.md
        DESTINATION ${doc_dir}/examples)
install(FILES ${pack}/copyright DESTINATION ${doc_dir})
install(FILES ${pack}/evoka.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${pack}/evoka.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${pack}/org.evoka.evoka.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${pack}/evoka-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME evoka.xml)

# Manual pages and the changelog, compressed as Debian keeps them (gzip -n: no time stamp).
find_program(SCDOC scdoc)
find_program(GZIP gzip)
if(SCDOC AND GZIP)
  set(pages "")
  foreach(page wevoka evoka-file evoka-validate)
    set(out ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND sh -c "'${SCDOC}' < '${pack}/man/${page}.1.scd' | '${GZIP}' -9n > '${out}'"
      DEPENDS ${pack}/man/${page}.1.scd
      VERBATIM)
    list(APPEND pages ${out})
  endforeach()
  set(changelog ${CMAKE_BINARY_DIR}/man/changelog.gz)
  add_custom_command(
    OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "'${GZIP}' -9n < '${pack}/changelog' > '${changelog}'"
    DEPENDS ${pack}/changelog
    VERBATIM)
  add_custom_target(evoka_manual ALL DEPENDS ${pages} ${changelog})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${changelog} DESTINATION ${doc_dir})
else()
  message(STATUS "scdoc or gzip not found: no manual pages (scripts/install-deps.sh installs scdoc)")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME evoka)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "EVOKA developers <evoka-dev@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "auditory brainstem response recorder")
# Lines of the description stay under 80 columns, as Debian shows them.
set(CPACK_PACKAGE_DESCRIPTION
    "EVOKA records auditory brainstem responses (ABR) on a Linux desktop: it
plays clicks, tone bursts, chirps or file stimuli through a sound card
into an in-ear probe, records the EEG of an evoked-potential amplifier
on two channels, averages the sweeps with artifact rejection and
weighting, follows response-quality measures live and stops by its stop
rules. Without a probe and amplifier it runs against a simulated
subject.
.
The package holds the program wevoka, the tools evoka-file (JSON and
tidy CSV export of results) and evoka-validate (false and true
detections of the stop rules), the shipped settings and card list, the
manual and sample results.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
