// The hand-over from other threads to the main thread: a function given on any thread runs later
// on the main thread, from the event loop, woken through a pipe that the loop watches beside the
// X connection. Work on other threads never makes X calls; what it produces is taken over on
// the main thread, in such a function.
#pragma once

#include <functional>

// Queues the function for the main thread (see WaitForEvent). Any thread.
void RunOnMainThread(std::function<void()> function);

// The read end of the wake-up pipe, readable while a function waits to run.
int TaskWakeupFd();
// Runs the functions handed over so far, in the order they were given.
void RunFinishedTasks();
