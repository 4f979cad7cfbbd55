# `cmake --install`: the programs in bin/ with a man page each, the data folder (images, sounds,
# language modules) in share/kerbsentry/, the file-chooser plugin in lib/kerbsentry/, and the
# desktop entries, AppStream metainfo and icons where desktops look for them. The programs find
# the data folder and the plugin relative to themselves (tools/common/data_folder.h), so the
# tree may be installed or moved anywhere.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/KerbsentryManPages.cmake)

# Built for the tests and benchmarks only.
set(KERBSENTRY_UNINSTALLED_PROGRAMS navsim-probe)

# Every program of tools/*, so that a new tool is installed without a line here.
file(GLOB kerbsentry_tool_dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tools/*)
foreach(dir ${kerbsentry_tool_dirs})
  if(NOT EXISTS ${dir}/CMakeLists.txt)
    continue()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND NOT target IN_LIST KERBSENTRY_UNINSTALLED_PROGRAMS)
      install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
      kerbsentry_man_page(${target} $<TARGET_FILE:${target}> ${target})
      list(APPEND kerbsentry_installed_programs ${target})
    endif()
  endforeach()
endforeach()

install(DIRECTORY ${KERBSENTRY_DATA_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kerbsentry
        USE_SOURCE_PERMISSIONS PATTERN tgetfile.so EXCLUDE)
if(TARGET tgetfile)
  install(TARGETS tgetfile LIBRARY DESTINATION ${KERBSENTRY_INSTALL_PLUGINDIR})
endif()

set(desktop ${CMAKE_SOURCE_DIR}/resources/desktop)
install(FILES ${desktop}/org.kerbsentry.Kerbsentry.desktop
              ${desktop}/org.kerbsentry.KerbsentryNavit.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop}/org.kerbsentry.Kerbsentry.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
file(GLOB icon_sizes LIST_DIRECTORIES true RELATIVE ${desktop}/icons ${desktop}/icons/*)
foreach(size ${icon_sizes})
  install(FILES ${desktop}/icons/${size}/kerbsentry.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/resources/art/Kerbsentry.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME kerbsentry.svg)

# kerbsentry_drive_script(SCRIPT OUTPUT): a drive script configured, with the part both share
# (scripts/lib/drive_options.sh) put in place of the line that sources it, so that it stands alone.
function(kerbsentry_drive_script script output)
  set(shared ${CMAKE_SOURCE_DIR}/scripts/lib/drive_options.sh)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script} ${shared})
  file(READ ${script} text)
  file(READ ${shared} shared_text)
  set(line "source \"$here/lib/drive_options.sh\"\n")
  string(FIND "${text}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${script} does not source scripts/lib/drive_options.sh")
  endif()
  string(REPLACE "${line}" "${shared_text}" text "${text}")
  get_filename_component(name ${output} NAME)
  file(WRITE ${CMAKE_BINARY_DIR}/drive-scripts/${name}.in "${text}")
  configure_file(${CMAKE_BINARY_DIR}/drive-scripts/${name}.in ${output} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endfunction()

# scripts/drive.sh, installed beside the programs it starts.
set(KERBSENTRY_VERSION ${PROJECT_VERSION})
kerbsentry_drive_script(${CMAKE_SOURCE_DIR}/scripts/drive.sh ${CMAKE_BINARY_DIR}/kerbsentry-gps-drive)
install(PROGRAMS ${CMAKE_BINARY_DIR}/kerbsentry-gps-drive DESTINATION ${CMAKE_INSTALL_BINDIR})
kerbsentry_man_page(kerbsentry-gps-drive ${CMAKE_BINARY_DIR}/kerbsentry-gps-drive "")
# scripts/navit-drive.sh, beside kerbsentry-gps-drive, which sets its device up.
kerbsentry_drive_script(${CMAKE_SOURCE_DIR}/scripts/navit-drive.sh
                        ${CMAKE_BINARY_DIR}/kerbsentry-navit-drive)
install(PROGRAMS ${CMAKE_BINARY_DIR}/kerbsentry-navit-drive DESTINATION ${CMAKE_INSTALL_BINDIR})
kerbsentry_man_page(kerbsentry-navit-drive ${CMAKE_BINARY_DIR}/kerbsentry-navit-drive "")
kerbsentry_man_pages_target()
# The programs a package must hold, one a line, for its test.
list(APPEND kerbsentry_installed_programs kerbsentry-gps-drive kerbsentry-navit-drive)
list(SORT kerbsentry_installed_programs)
list(JOIN kerbsentry_installed_programs "\n" kerbsentry_program_lines)
file(WRITE ${CMAKE_BINARY_DIR}/package/programs.txt "${kerbsentry_program_lines}\n")
