// Named moments at which a test can hold a real process, to send it a signal exactly there.
// The hook is a function of a library that a test loads into the program with LD_PRELOAD
// (tests/support/test_point_hook.c); the program itself defines none, so in a normal run
// TestPoint does nothing and answers 0.
//
//   "safe-file-nameless"         SafeFile asks before it creates a nameless temporary file;
//                                a non-zero answer stands in for a file system without them
//   "safe-file-named-temporary"  a named temporary file exists and is about to be registered
//                                for removal (SIGINT and SIGTERM blocked on this thread)
//   "cli-batch-written"          murmelnoise-cli build --out-dir has written a file under its
//                                temporary name, not yet synced nor renamed
//   "cli-play-finished"          murmelnoise-cli play has played and released the sound and
//                                is about to close the device and end
//   "cli-match-searching"        murmelnoise-cli match is searching, SIGINT and SIGTERM caught
//
// Any thread.
#pragma once

extern "C" int murmel_test_point(const char* name) __attribute__((weak));

inline int TestPoint(const char* name) {
    return murmel_test_point != nullptr ? murmel_test_point(name) : 0;
}
