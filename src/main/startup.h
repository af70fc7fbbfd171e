#pragma once

// The program's start-up: store, built-in images, worker guard, application
// object, window, log tee and event loop. Returns the exit code.
int songloomMain(int argc, char **argv);
