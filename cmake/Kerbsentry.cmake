# Helpers shared by the subsystem folders. Each folder is one library: the Qt-free core from the
# folder's own .cpp files, and, when Qt is present, a UI library from its ui/ subfolder.

# kerbsentry_core_library(NAME DEPS...): library kerbsentry_NAME from this folder's *.cpp.
function(kerbsentry_core_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(kerbsentry_${name} STATIC ${sources})
  else()
    add_library(kerbsentry_${name} INTERFACE)
  endif()
  if(sources)
    target_include_directories(kerbsentry_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(kerbsentry_${name} PUBLIC ${ARGN})
  else()
    target_include_directories(kerbsentry_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(kerbsentry_${name} INTERFACE ${ARGN})
  endif()
endfunction()

# kerbsentry_ui_library(NAME DEPS...): library kerbsentry_NAME_ui from ui/*.cpp, Qt only.
function(kerbsentry_ui_library name)
  if(NOT KERBSENTRY_HAVE_QT)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h)
  if(NOT sources)
    return()
  endif()
  add_library(kerbsentry_${name}_ui STATIC ${sources})
  target_include_directories(kerbsentry_${name}_ui PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(kerbsentry_${name}_ui PUBLIC kerbsentry_${name} Qt6::Widgets ${ARGN})
endfunction()

# kerbsentry_unit_tests(NAME DEPS...): one GoogleTest binary from tests/unit/NAME/*.cpp.
function(kerbsentry_unit_tests name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(unit_${name} ${sources})
  target_link_libraries(unit_${name} PRIVATE ${ARGN} kerbsentry_test_listener
                        kerbsentry_testsupport GTest::gtest_main)
  target_compile_definitions(unit_${name} PRIVATE
    KERBSENTRY_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    KERBSENTRY_SHARED_DATA="${KERBSENTRY_SHARED_DATA}"
    KERBSENTRY_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Labels as a directory property: a list among gtest_discover_tests' PROPERTIES is split
  # apart and takes the properties after it along.
  set_property(DIRECTORY PROPERTY LABELS unit ${name})
  # NO_PRETTY_VALUES: ctest names a parameterised case as gtest does, its value left out.
  gtest_discover_tests(unit_${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
