#pragma once
// SIGTERM, SIGINT and SIGHUP (a desktop log-out, Ctrl+C in a terminal, a closed terminal) reach
// the window thread as a call of onStop instead of ending the process on the spot, so the phone
// can hang up, log off and save what it keeps. Every further signal calls onStop again; the
// receiver decides what a second one means.
#include <functional>

void RouteStopSignals(std::function<void()> onStop);
