#pragma once

#include <functional>

// Runs the handler on the user-interface thread when the process is asked to end (SIGTERM,
// SIGINT, SIGHUP: a log-out or Ctrl+C), so the program can end as if the user had quit.
void onTerminationRequest(std::function<void()> handler);
