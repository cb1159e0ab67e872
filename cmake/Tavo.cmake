# Shared build helpers.

# Precompiled Qt headers keep a cold build of the whole tree short on small machines: the Qt
# headers the sources include most, and with VIEWS (targets whose sources are mostly widgets)
# the widget and painting headers as well. A bigger header costs every source that loads it, so
# targets with few views go without them.
#   tavo_precompile(target [VIEWS])
set(TAVO_PCH_HEADERS
  <QObject> <QString> <QStringList> <QVariant> <QVariantMap> <QList> <QHash> <QPointer> <QTimer>
  <QJsonDocument> <QJsonObject> <QJsonArray> <QUuid> <QDateTime> <functional> <memory>)
set(TAVO_PCH_VIEW_HEADERS
  <QWidget> <QPainter> <QPainterPath> <QColor> <QImage> <QVariantAnimation> <QVBoxLayout> <QHBoxLayout> <QLabel>)
function(tavo_precompile target)
  cmake_parse_arguments(P "VIEWS" "" "" ${ARGN})
  if(P_VIEWS)
    target_precompile_headers(${target} PRIVATE ${TAVO_PCH_HEADERS} ${TAVO_PCH_VIEW_HEADERS})
  else()
    target_precompile_headers(${target} PRIVATE ${TAVO_PCH_HEADERS})
  endif()
endfunction()

# QtTest defines each test's build and source folders (for QFINDTESTDATA, which no test uses);
# they differ from folder to folder and would make the tests' shared precompiled header invalid
# for all but one, so the tests and that header go without them.
set(TAVO_TEST_COMPILE_OPTIONS -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)

# tavo_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [XVFB] [WEB_ENGINE] [RESOURCE_LOCK lock] [TIMEOUT s]
#               [PARTS function ...])
# Adds a QtTest executable to ctest. Every test runs through tests/run-test.sh, which gives it
# a private HOME, XDG_DATA_HOME and XDG_CONFIG_HOME; tests run on the offscreen platform unless
# XVFB is given, in which case they use the X display that the test command provides.
# WEB_ENGINE marks a test that opens web pages (the program's own test is one: the program it
# starts opens a task's page). Qt WebEngine's Chromium frees some of its own objects with a
# mismatched sized delete, which AddressSanitizer stops at inside libQt6WebEngineCore; these
# tests run with that one check off and every other check on. A page's first resize also starts
# Qt's accessibility bridge, which asks the session bus; where there is none, libdbus's attempt
# to start one can block the test for good, so they run without a session bus.
# Exit code 77 (a missing display or prerequisite, see tests/support/Prerequisite.h) shows as
# skipped. A RESOURCE_LOCK on a fixed local port (named portN) is also held machine-wide, with a
# lock file in /tmp, so the suites of two clones on one machine take turns for the port too; a
# lock on the X display stays within the suite, which has a display of its own; every XVFB test
# holds it (see below). Such a test may wait for another suite's test first: run-test.sh waits
# at most TAVO_MACHINE_LOCK_WAIT seconds for the lock, and TIMEOUT counts from when it holds it.
# PARTS names test functions that each run as a ctest entry of their own, name.function, with
# the same properties and limit; function/N shares the function's data rows out over N entries,
# name.function.1 to N, each running every N-th row. The entry name runs every other function of
# the program (TAVO_TEST_EXCLUDE and TAVO_TEST_SHARD, see tests/run-test.sh). For a program
# whose few slow functions would together bring it near its limit on a busy machine.
set(TAVO_MACHINE_LOCK_WAIT 900)
function(tavo_add_test)
  cmake_parse_arguments(T "XVFB;WEB_ENGINE" "NAME;TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;LABELS;PARTS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE TavoTestSupport Qt6::Test ${T_LIBS})
  # One precompiled header for all test programs (tests/support): built once, not per test.
  # The moc file needs none (each test includes its moc output itself), and loading it would
  # cost more than compiling that file.
  target_precompile_headers(${T_NAME} REUSE_FROM TavoTestPch)
  target_compile_options(${T_NAME} PRIVATE ${TAVO_TEST_COMPILE_OPTIONS})
  set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_autogen/mocs_compilation.cpp"
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  if(T_XVFB)
    set(platform xcb)
    list(APPEND T_LABELS xvfb)
  else()
    set(platform offscreen)
  endif()
  set(command "${PROJECT_SOURCE_DIR}/tests/run-test.sh" ${platform} $<TARGET_FILE:${T_NAME}>)
  add_test(NAME ${T_NAME} COMMAND ${command})
  set(entries ${T_NAME})
  set(excluded)
  set(shards)
  foreach(part ${T_PARTS})
    if(part MATCHES "^([A-Za-z_][A-Za-z0-9_]*)/([1-9][0-9]*)$")
      set(function ${CMAKE_MATCH_1})
      foreach(i RANGE 1 ${CMAKE_MATCH_2})
        add_test(NAME ${T_NAME}.${function}.${i} COMMAND ${command} ${function})
        list(APPEND entries ${T_NAME}.${function}.${i})
        list(APPEND shards ${T_NAME}.${function}.${i} "${i}/${CMAKE_MATCH_2}")
      endforeach()
    elseif(part MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      set(function ${part})
      add_test(NAME ${T_NAME}.${function} COMMAND ${command} ${function})
      list(APPEND entries ${T_NAME}.${function})
    else()
      message(FATAL_ERROR "${T_NAME}: PARTS takes test functions, each alone or as function/N: not ${part}")
    endif()
    list(APPEND excluded ${function})
  endforeach()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(environment "TAVO_NPM_DIR=${CMAKE_BINARY_DIR}/npm" "TAVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  # The X display is one for the whole run, with no window manager: a test that shows or
  # activates a window there takes the keyboard focus from another test's window, whose typed
  # keys then go astray, and covers what another test reads off the screen. Tests on the display
  # take turns.
  set(locks ${T_RESOURCE_LOCK})
  if(T_XVFB)
    list(APPEND locks x_display_input)
    list(REMOVE_DUPLICATES locks)
  endif()
  if(locks)
    set_tests_properties(${entries} PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
  if(T_RESOURCE_LOCK MATCHES "^port[0-9]+$")
    # run-test.sh keeps the test's own limit; ctest's covers the wait for the lock as well.
    list(APPEND environment "TAVO_MACHINE_LOCK=${T_RESOURCE_LOCK}" "TAVO_MACHINE_LOCK_WAIT=${TAVO_MACHINE_LOCK_WAIT}"
         "TAVO_TEST_TIMEOUT=${T_TIMEOUT}")
    math(EXPR T_TIMEOUT "${T_TIMEOUT} + ${TAVO_MACHINE_LOCK_WAIT} + 30")
  endif()
  set_tests_properties(${entries} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    SKIP_RETURN_CODE 77
    ENVIRONMENT "${environment}")
  if(excluded)
    list(JOIN excluded "," excluded)
    set_property(TEST ${T_NAME} APPEND PROPERTY ENVIRONMENT "TAVO_TEST_EXCLUDE=${excluded}")
  endif()
  while(shards)
    list(POP_FRONT shards entry shard)
    set_property(TEST ${entry} APPEND PROPERTY ENVIRONMENT "TAVO_TEST_SHARD=${shard}")
  endwhile()
  if(T_WEB_ENGINE)
    set_tests_properties(${entries} PROPERTIES
      ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::new_delete_type_mismatch=0;DBUS_SESSION_BUS_ADDRESS=set:disabled:")
  endif()
endfunction()

# Every target with AUTOMOC runs moc through cmake/moc-own-includes.in (see why there).
function(tavo_use_fast_moc)
  get_target_property(TAVO_REAL_MOC Qt6::moc LOCATION)
  configure_file("${PROJECT_SOURCE_DIR}/cmake/moc-own-includes.in" "${CMAKE_BINARY_DIR}/moc-own-includes"
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(dirs "${PROJECT_SOURCE_DIR}")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(automoc ${target} AUTOMOC)
      if(automoc)
        set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE "${CMAKE_BINARY_DIR}/moc-own-includes")
      endif()
    endforeach()
  endwhile()
endfunction()
