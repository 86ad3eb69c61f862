#pragma once

#include <functional>

namespace testsupport {

// A step run once the test program's last test has ended, before its threads are counted: what a
// fixture keeps for the whole run (SDL's video with the GL driver) is let go there. Steps run in
// the order they were added.
void atProgramEnd(std::function<void()> step);

// Runs the steps added so far, once each.
void runProgramEndSteps();

// For a program whose GL driver keeps its connection to an X server, and its threads with it, to
// the end of the process: the threads are not counted at its end.
void driverThreadsLastTheProcess();
bool threadsAreCountedAtTheEnd();

}  // namespace testsupport
