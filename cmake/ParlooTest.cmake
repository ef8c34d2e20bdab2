# parloo_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [UI] [LABELS <labels...>])
#
# One GoogleTest executable per area. Tests without UI are labelled "core", the others "ui";
# both run again under the sanitizers. UI tests run offscreen; those that start a display
# server of their own (Xvfb, weston) are also labelled "display".
function(parloo_add_test)
  cmake_parse_arguments(T "UI" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_UI AND NOT PARLOO_BUILD_UI)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  # Tests find fixtures in the source tree through this definition.
  target_compile_definitions(${T_NAME} PRIVATE PARLOO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(_labels ${T_LABELS})
  if(T_UI)
    list(APPEND _labels ui)
  else()
    list(APPEND _labels core)
  endif()
  # Semicolons inside PROPERTIES do not survive test discovery, so labels are joined by the
  # script below and the environment is one variable: every test runs offscreen (core tests
  # that make a QGuiApplication need a platform too).
  list(JOIN _labels "," _labels)
  # NO_PRETTY_VALUES: parameterised tests keep their stable "/N" names rather than printing
  # the parameter's bytes into the test name.
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    PROPERTIES LABELS "${_labels}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# Adds every immediate subdirectory of the current source dir that has a CMakeLists.txt,
# so each area owns its own list of files.
macro(parloo_add_subdirectories)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child ${_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()
