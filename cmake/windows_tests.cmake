# The Windows test programs, run under wine by ctest (the toolchain file makes
# wine the emulator): the tests of the Linux suite that need no Linux-only
# fixture (pseudo-terminals, child processes, the local servers, JACK), and
# the Windows side of the platform layer, whose serial tests use a COM pair
# mapped to two linked pseudo-terminals (scripts/windows/test.sh).
enable_testing()
find_package(GTest REQUIRED)

function(station_windows_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBRARIES" ${ARGN})
  list(TRANSFORM T_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/tests/)
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBRARIES} GTest::gmock GTest::gtest_main)
  # Under wine the build machine's root folder is drive Z:.
  target_compile_definitions(${name} PRIVATE STATION_SOURCE_DIR="Z:${CMAKE_CURRENT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

station_windows_test(test_platform
  SOURCES platform/channel_test.cpp platform/utf16_test.cpp
          platform/windows/platform_calls_test.cpp platform/windows/serial_port_test.cpp
  LIBRARIES station_platform)
# The sound layer on the Windows hosts, against whatever devices the system
# offers (the Windows stage gives wine null ones).
station_windows_test(test_platform_sound SOURCES platform/windows/audio_windows_test.cpp LIBRARIES station_platform)
station_windows_test(test_comm
  SOURCES comm/civ_test.cpp comm/civ_command_frames_test.cpp comm/reply_parser_test.cpp comm/proxy_test.cpp
          comm/thread_setup_test.cpp comm/windows/proxy_com_test.cpp
  LIBRARIES station_comm)
station_windows_test(test_database
  SOURCES database/store_test.cpp database/text_test.cpp database/csv_backup_test.cpp database/windows/http_windows_test.cpp
  LIBRARIES station_database)
station_windows_test(test_gui_app
  SOURCES gui/app/settings_keys_test.cpp gui/app/keyer_test.cpp gui/app/waterfall_test.cpp
  LIBRARIES station_app)
station_windows_test(test_gui_view SOURCES gui/view/clock_window_test.cpp LIBRARIES station_view)

# Both open the one COM pair.
set_tests_properties(test_platform test_comm PROPERTIES RESOURCE_LOCK com_pair)
