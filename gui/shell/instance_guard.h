// Single instance: an exclusive lock file "murmelnoise-<user>-<display>" in the user's runtime
// folder, and a local server "map_murmelnoise-<user>-<display>" there (reachable by this user
// only; names from shell/instance_key.h) through which a second start on the same display asks
// the running program to bring its window forward, or to open a file and come forward.
//
// Requests are one line each, one per connection: "raise\n", or "open <absolute path>\n"
// with a path of at most 259 bytes. Anything else, and any line longer than that, is ignored.
//
// Interface thread.
#pragma once

class QWidget;

// True when this is the only instance (the lock is held). False when another instance runs
// (it has been asked to come forward, and to open `open_path` when that is an absolute path)
// or the lock cannot be taken.
bool InstanceGuard_Acquire(const char* mutex_name, const char* block_name,
                           const char* open_path = nullptr);
// Starts the local server that brings `window` forward when a second start asks; false on
// failure (nothing left listening).
bool InstanceGuard_Publish(const char* mutex_name, const char* block_name, QWidget* window);
// Called with each path a second start hands over, after the window was brought forward.
void InstanceGuard_SetOpenHandler(void (*handler)(const char* path));
// Stops the server and releases the lock.
void InstanceGuard_Release();
// The runtime folder the guard uses: $XDG_RUNTIME_DIR when it is a folder, else Qt's
// runtime location.
const char* InstanceGuard_RuntimeFolder();
