#pragma once

// The program's start-up: settings, then in the window process the
// application object and the working folder; the store and the built-in
// images in every process; the worker and guard roles; the window, its log
// tee and the event loop. Returns the exit code.
int songloomMain(int argc, char **argv);
