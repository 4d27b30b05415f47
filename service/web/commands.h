#pragma once
// Sub-commands of pelmora-service that belong to the web protocol server.

// pelmora-service web [--state DIR] [--host H] [--port N] [--https-port N] ...: the web server
// alone, in the foreground, until SIGINT or SIGTERM.
int RunWebCommand(int argc, char** argv);
// pelmora-service admin ...: fills and inspects the service database (cards, rates, pop-ups).
int RunAdminCommand(int argc, char** argv);
