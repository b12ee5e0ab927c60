// What the LV2 shell (plugin/lv2_shell.cpp) asks of the plug-in instance it wraps. The shell
// stands between the host and DPF's LV2 wrapper: it saves and restores the state from and to
// the plug-in's own storage and sends the window its values itself, so that DPF's state map
// is changed only by DPF's worker and never read at all.
#pragma once

#include <string>

#include "plugin/engine/state_outbox.h"

class Lv2ShellPlugin {
  public:
    // The value of a state key as a project keeps it. Any thread but the audio thread, beside
    // every other call.
    virtual std::string SavedState(const char* key) = 0;
    // Sets a state key as a project or preset gives it. The host's restore thread, which
    // calls nothing else of the instance meanwhile.
    virtual void RestoreState(const char* key, const char* value) = 0;
    // From now on state changes are published to Outbox() for the window. Instantiation thread.
    virtual void UseOutbox() = 0;
    // The values the window shows. Audio thread.
    virtual StateOutbox* Outbox() = 0;

  protected:
    ~Lv2ShellPlugin() = default;
};

// The plug-in instance created last on the calling thread, handed over once (then nullptr).
// Instantiation thread, right after DPF's instantiate.
Lv2ShellPlugin* Lv2Shell_TakeCreated();
