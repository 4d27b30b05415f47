#pragma once
// Qt's own worker threads (the painting pool, the D-Bus connection thread, the X event reader)
// are told to stop while the program ends, but nothing waits for them to be gone: one still
// tearing down its thread data when the process exits shows as leaked memory to the leak checker.
// Called first thing in main: at exit, after Qt's global objects are destroyed, waits (at most a
// quarter of a second) until no such thread is left.
void WaitForQtThreadsAtExit();
