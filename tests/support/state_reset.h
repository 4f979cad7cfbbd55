#pragma once
// Process-wide state put back before every test of a unit binary, so that a test passes alone,
// in its whole binary and in any order: the message boxes, the language module (the program's
// own English), the open-dialog counts, and in the Qt binaries (qt_state_reset.cpp) the screen
// scale, the message boxes' button texts and a quit left pending. Linked into every unit binary
// by kerbsentry_unit_tests.
//
// Before each test a strict message-box backend is installed: a box the test did not expect
// fails it. A test that expects boxes installs test::RecordingMessageBoxes over it.

namespace ks::test {

// A reset run before every test, after the shared ones; true, to register from a static.
using StateReset = void (*)();
bool AddStateReset(StateReset reset);

// Puts everything back now (what the listener does before each test).
void ResetProcessState();

}  // namespace ks::test
