#pragma once
// Child processes of the guard, crash and upgrader tests. Children are started without a shell
// (posix_spawn with the test's environment) and always reaped, so no test leaves a zombie or a
// stray program behind.
#include <sys/types.h>

#include <string>
#include <vector>

// Starts args[0] (a path, not searched) with the arguments args[1..]; the child's pid, -1 on failure.
pid_t Spawn(const std::vector<std::string>& args);

// Waits for the child with a generous limit: its exit code (128 + signal when a signal ended it),
// or -1 when it had not ended in time (it is killed and reaped then).
int WaitExit(pid_t pid, int timeoutMs = 20000);

// True while the child has not ended (it is reaped when it has).
bool StillRunning(pid_t pid);

// SIGKILL and reap; nothing for a pid <= 0.
void KillAndReap(pid_t pid);
