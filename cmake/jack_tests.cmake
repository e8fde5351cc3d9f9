# Read by ctest after the discovered tests: the tests that are clients of the
# test command's one JACK server take it in turn. jackd 1.9.21 deadlocks in a
# client's close, and now and then crashes, when clients of several processes
# open and close on it at the same time; one process's own clients are fine.
# The test that starts and ends a server of its own takes the turn too: run
# beside a client of the shared server, both once found no JACK devices.
set(station_jack_suites
    AudioDevices AudioLibrary Mp3Files AudioLink KeyerWithRadio KeyerWithSound BridgeFrames SoundCatalogue ConfigWindowDevices
    SoundExitProgram AudioServerLoss)
list(JOIN station_jack_suites "|" station_jack_pattern)
foreach(program test_platform test_platform_audio_server test_gui_app test_gui_app_audio test_gui_view test_gui_keyer test_main)
  foreach(test IN LISTS ${program}_TESTS)
    if(test MATCHES "^(${station_jack_pattern})\\.")
      set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK jack_server)
    endif()
  endforeach()
endforeach()
