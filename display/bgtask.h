// The background-task service: a job runs on a worker thread of its own while the main thread
// goes on with the event loop, and its end reaches the main thread through a wake-up pipe that
// the loop watches beside the X connection. Jobs never make X calls; what they produce is taken
// over on the main thread, in their completion.
#pragma once

#include <exception>
#include <functional>

// Starts job on a new worker thread. done runs later on the main thread, from the event loop
// (see WaitForEvent), once job has returned, with what job threw (null when nothing). A job that
// never returns keeps only its own thread; the others and the loop go on.
void RunInBackground(std::function<void()> job, std::function<void(std::exception_ptr)> done);

// The read end of the wake-up pipe, readable while a finished job's completion waits to run.
int TaskWakeupFd();
// Runs the completions of the jobs that have finished, in the order they finished.
void RunFinishedTasks();
