# A man page (section 1) for every installed program, gzipped as Debian keeps them:
# docs/man/NAME.1 where one is written by hand, else one made by help2man from the program's
# own --help and --version, so that the page says what the program does.
find_program(KERBSENTRY_HELP2MAN help2man)
find_program(KERBSENTRY_GZIP gzip REQUIRED)
if(NOT KERBSENTRY_HELP2MAN)
  message(WARNING "help2man not found: only the programs with a page in docs/man get a man page "
                  "(scripts/install-deps.sh installs it)")
endif()

# The NAME line of each made page.
set(kerbsentry_summary_kerbsentry-catalogue "lists and changes the overlay types of the catalogue")
set(kerbsentry_summary_kerbsentry-choose "opens the file chooser and prints the device path chosen")
set(kerbsentry_summary_kerbsentry-drive "drives a route past overlays through the warnings, at once")
set(kerbsentry_summary_kerbsentry-gps-drive "drives with your own GPS receiver and overlay files")
set(kerbsentry_summary_kerbsentry-log "lists, checks and adds to the log of recorded POIs")
set(kerbsentry_summary_kerbsentry-nav "sends one request to the navigator and prints its answer")
set(kerbsentry_summary_kerbsentry-navit-drive "runs Navit on your GPS with Kerbsentry over its map")
set(kerbsentry_summary_kerbsentry-osm "makes overlays of the speed cameras in OpenStreetMap data")
set(kerbsentry_summary_kerbsentry-ov2 "prints the POIs of an overlay (.ov2) file")
set(kerbsentry_summary_kerbsentry-reg "exports and imports the settings registry as text")
set(kerbsentry_summary_kerbsentry-sync "validates the account and synchronises the overlays")
set(kerbsentry_summary_navsim "stands in for the car navigator that Kerbsentry rides along with")
set(kerbsentry_summary_spotbank-sim "stands in for the overlay web service")

set_property(GLOBAL PROPERTY KERBSENTRY_MAN_PAGES "")

# kerbsentry_man_page(NAME PROGRAM DEPENDS): NAME.1.gz from docs/man/NAME.1 or from PROGRAM
# (a path), built after DEPENDS (a target, or empty for a file made at configure time).
function(kerbsentry_man_page name program depends)
  set(page ${CMAKE_BINARY_DIR}/man/${name}.1)
  set(hand ${CMAKE_SOURCE_DIR}/docs/man/${name}.1)
  if(EXISTS ${hand})
    # @PROJECT_VERSION@ in the page becomes the version.
    configure_file(${hand} ${page} @ONLY)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${KERBSENTRY_GZIP} -9nkf ${page}
      DEPENDS ${page} VERBATIM)
  elseif(KERBSENTRY_HELP2MAN)
    if(DEFINED kerbsentry_summary_${name})
      set(summary "${kerbsentry_summary_${name}}")
    else()
      set(summary "a program of Kerbsentry")
    endif()
    if(NOT depends)
      set(depends ${program})
    endif()
    # No display and a device of the build's own: --help and --version touch nothing.
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
              KERBSENTRY_DEVICE_ROOT=${CMAKE_BINARY_DIR}/man/device
              ${KERBSENTRY_HELP2MAN} --no-info --no-discard-stderr --section=1
              "--source=Kerbsentry ${PROJECT_VERSION}" --name=${summary}
              --include=${CMAKE_SOURCE_DIR}/docs/man/see-also.h2m --output=${page} ${program}
      COMMAND ${KERBSENTRY_GZIP} -9nf ${page}
      DEPENDS ${depends} ${CMAKE_SOURCE_DIR}/docs/man/see-also.h2m VERBATIM)
  else()
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY KERBSENTRY_MAN_PAGES ${page}.gz)
endfunction()

# After the last kerbsentry_man_page: builds the pages with the programs and installs them.
function(kerbsentry_man_pages_target)
  get_property(pages GLOBAL PROPERTY KERBSENTRY_MAN_PAGES)
  add_custom_target(kerbsentry_man_pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
