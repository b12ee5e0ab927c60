// The LV2 entry point of the instrument: a thin shell around DPF's LV2 wrapper (built in the
// same module as murmel_dpf_lv2_descriptor) that makes the instrument safe for hosts that call
// save() beside run() and the worker, as the LV2 state extension allows.
//
// DPF's wrapper keeps a map of state values that its worker and restore() write, that its
// save() rewrites and reads, and that its run() reads to send values to the window; none of it
// is locked. Here:
//   - save() and restore() are the shell's own: they store the values from the plug-in's own
//     storage (under the plug-in's lock) and set them there, and never touch DPF's map;
//   - the states carry DPF's "only for the DSP" hint, so DPF's run() never reads the map;
//   - run() sends the window its values itself, after DPF's run(), from a lock-free outbox,
//     in pieces that fit the room left in the event output (a design of any size arrives,
//     and nothing is logged while a piece waits for room);
//   - a host rate outside what the instrument plays refuses the instance with a message.
// So DPF's map is changed only by its worker (one thread) and read by nothing. DPF's programs
// interface stays hidden (hosts may call it on the audio thread); LV2 hosts take the factory
// presets as LV2 presets, whose state restore() sets.
#undef lv2_descriptor // this module builds DPF's own under another name
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "DistrhoPluginInfo.h"
#include "plugin/engine/instrument.h"
#include "plugin/lv2_shell.h"

extern "C" const LV2_Descriptor* murmel_dpf_lv2_descriptor(uint32_t index);

namespace {

// DPF's port order: audio inputs, audio outputs, then the event input and output.
constexpr uint32_t kEventsInPort = DISTRHO_PLUGIN_NUM_INPUTS + DISTRHO_PLUGIN_NUM_OUTPUTS;
constexpr uint32_t kEventsOutPort = kEventsInPort + 1;

// The keys and types DPF gives the states: a host-readable state under the plug-in's URI, the
// others under DPF's prefix. DPF's presets.ttl writes the first preset's design_data under the
// plug-in's URI too, so restore() reads it from there as well.
const char* const kDesignKeyUri = DISTRHO_PLUGIN_URI "#design";
const char* const kDesignDataKeyUri = "urn:distrho:design_data";
const char* const kDesignDataOtherKeyUri = DISTRHO_PLUGIN_URI "#design_data";
const char* const kKeyValueUri = "urn:distrho:KeyValueState";
const char kWindowOpened[] = "__dpf_ui_data__";

struct Shell {
    const LV2_Descriptor* dpf = nullptr;
    LV2_Handle handle = nullptr;
    Lv2ShellPlugin* plugin = nullptr;
    const LV2_Worker_Interface* dpf_worker = nullptr;
    const LV2_Options_Interface* dpf_options = nullptr;
    const LV2_Atom_Sequence* events_in = nullptr;
    LV2_Atom_Sequence* events_out = nullptr;
    LV2_URID key_value = 0, atom_string = 0, atom_path = 0;
    LV2_URID design_key = 0, design_data_key = 0, design_data_other_key = 0;
};

Shell* ShellOf(LV2_Handle handle) {
    return static_cast<Shell*>(handle);
}

LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char* bundle,
                       const LV2_Feature* const* features) {
    if (!(rate >= kInstrumentRateMin && rate <= kInstrumentRateMax)) {
        std::fprintf(stderr, "murmel Noise: the host's rate of %.0f Hz is outside %d..%d Hz\n",
                     rate, kInstrumentRateMin, kInstrumentRateMax);
        return nullptr;
    }
    const LV2_URID_Map* map = nullptr;
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i)
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*>(features[i]->data);
    const LV2_Descriptor* dpf = murmel_dpf_lv2_descriptor(0);
    // Without a URID map DPF's own instantiate says what is missing and refuses.
    LV2_Handle handle = dpf->instantiate(dpf, rate, bundle, features);
    Lv2ShellPlugin* plugin = Lv2Shell_TakeCreated();
    if (handle == nullptr) return nullptr;
    Shell* shell = new (std::nothrow) Shell;
    if (shell == nullptr || map == nullptr || plugin == nullptr) {
        delete shell;
        dpf->cleanup(handle);
        return nullptr;
    }
    shell->dpf = dpf;
    shell->handle = handle;
    shell->plugin = plugin;
    shell->dpf_worker =
        static_cast<const LV2_Worker_Interface*>(dpf->extension_data(LV2_WORKER__interface));
    shell->dpf_options =
        static_cast<const LV2_Options_Interface*>(dpf->extension_data(LV2_OPTIONS__interface));
    shell->key_value = map->map(map->handle, kKeyValueUri);
    shell->atom_string = map->map(map->handle, LV2_ATOM__String);
    shell->atom_path = map->map(map->handle, LV2_ATOM__Path);
    shell->design_key = map->map(map->handle, kDesignKeyUri);
    shell->design_data_key = map->map(map->handle, kDesignDataKeyUri);
    shell->design_data_other_key = map->map(map->handle, kDesignDataOtherKeyUri);
    plugin->UseOutbox();
    return shell;
}

void ConnectPort(LV2_Handle handle, uint32_t port, void* data) {
    Shell* shell = ShellOf(handle);
    if (port == kEventsInPort) shell->events_in = static_cast<const LV2_Atom_Sequence*>(data);
    if (port == kEventsOutPort) shell->events_out = static_cast<LV2_Atom_Sequence*>(data);
    shell->dpf->connect_port(shell->handle, port, data);
}

void Activate(LV2_Handle handle) {
    Shell* shell = ShellOf(handle);
    if (shell->dpf->activate != nullptr) shell->dpf->activate(shell->handle);
}

void Deactivate(LV2_Handle handle) {
    Shell* shell = ShellOf(handle);
    if (shell->dpf->deactivate != nullptr) shell->dpf->deactivate(shell->handle);
}

// Appends the outbox's next pieces, as DPF's key/value events ("KEY\0VALUE\0") at frame 0,
// to the event output that DPF's run() has just written, while they fit in `capacity`.
void SendToWindow(Shell* shell, uint32_t capacity) {
    LV2_Atom_Sequence* seq = shell->events_out;
    StateOutbox* outbox = shell->plugin->Outbox();
    for (;;) {
        const uint32_t used = seq->atom.size; // the sequence body and DPF's events
        if (capacity < used) return;
        // Room for a value after the event header, the longest key, two NULs and padding.
        const size_t overhead = sizeof(LV2_Atom_Event) + StateOutbox::kMaxKeyLength + 2 + 7;
        const size_t free_bytes = capacity - used;
        const size_t room = free_bytes > overhead ? free_bytes - overhead : 0;
        StateOutboxPiece piece;
        if (!outbox->Next(room, &piece)) return;
        const size_t key_size = std::strlen(piece.key) + 1;
        const uint32_t body = static_cast<uint32_t>(key_size + piece.size + 1);
        auto* event = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(seq) +
                                                        sizeof(LV2_Atom) + used);
        event->time.frames = 0;
        event->body.type = shell->key_value;
        event->body.size = body;
        auto* bytes = reinterpret_cast<uint8_t*>(LV2_ATOM_BODY(&event->body));
        std::memcpy(bytes, piece.key, key_size);
        std::memcpy(bytes + key_size, piece.data, piece.size);
        bytes[key_size + piece.size] = 0;
        seq->atom.size += lv2_atom_pad_size(static_cast<uint32_t>(sizeof(LV2_Atom_Event)) + body);
        outbox->Advance(piece);
    }
}

void Run(LV2_Handle handle, uint32_t frames) {
    Shell* shell = ShellOf(handle);
    // A window that opens asks for every value with this message; DPF's run() passes it by.
    if (shell->events_in != nullptr) {
        LV2_ATOM_SEQUENCE_FOREACH(shell->events_in, event) {
            if (event->body.type == shell->key_value && event->body.size >= sizeof kWindowOpened &&
                std::memcmp(LV2_ATOM_BODY_CONST(&event->body), kWindowOpened,
                            sizeof kWindowOpened) == 0)
                shell->plugin->Outbox()->Restart();
        }
    }
    // The host sets the output's size to its capacity before each run; DPF overwrites it.
    const uint32_t capacity = shell->events_out != nullptr ? shell->events_out->atom.size : 0;
    shell->dpf->run(shell->handle, frames);
    if (shell->events_out != nullptr && capacity >= sizeof(LV2_Atom_Sequence_Body))
        SendToWindow(shell, capacity);
}

void Cleanup(LV2_Handle handle) {
    Shell* shell = ShellOf(handle);
    shell->dpf->cleanup(shell->handle);
    delete shell;
}

// Any thread, beside run() and the worker: the plug-in's own storage, under its own lock.
LV2_State_Status Save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                      uint32_t, const LV2_Feature* const*) {
    Shell* shell = ShellOf(handle);
    const struct {
        const char* key;
        LV2_URID urid, type;
    } keys[] = {{"design", shell->design_key, shell->atom_path},
                {"design_data", shell->design_data_key, shell->atom_string}};
    for (const auto& k : keys) {
        const std::string value = shell->plugin->SavedState(k.key);
        // With the terminating NUL, as DPF stores strings (some hosts need it).
        store(state, k.urid, value.c_str(), value.size() + 1, k.type,
              LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }
    return LV2_STATE_SUCCESS;
}

// The host's restore thread (projects and presets): the design file first, then the kept
// bytes, as save() stores them. A missing key leaves that state as it is.
LV2_State_Status Restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                         LV2_State_Handle state, uint32_t, const LV2_Feature* const*) {
    Shell* shell = ShellOf(handle);
    const struct {
        const char* key;
        LV2_URID urid;
    } keys[] = {{"design", shell->design_key},
                {"design_data", shell->design_data_key},
                {"design_data", shell->design_data_other_key}};
    bool have_data = false;
    for (const auto& k : keys) {
        if (have_data && std::strcmp(k.key, "design_data") == 0) continue;
        size_t size = 0;
        uint32_t type = 0, flags = 0;
        const void* data = retrieve(state, k.urid, &size, &type, &flags);
        if (data == nullptr || (type != shell->atom_string && type != shell->atom_path)) continue;
        std::string value(static_cast<const char*>(data), size);
        value.resize(std::strlen(value.c_str())); // up to the terminating NUL, if any
        shell->plugin->RestoreState(k.key, value.c_str());
        if (std::strcmp(k.key, "design_data") == 0) have_data = true;
    }
    return LV2_STATE_SUCCESS;
}

LV2_Worker_Status Work(LV2_Handle handle, LV2_Worker_Respond_Function respond,
                       LV2_Worker_Respond_Handle respond_handle, uint32_t size, const void* data) {
    Shell* shell = ShellOf(handle);
    return shell->dpf_worker->work(shell->handle, respond, respond_handle, size, data);
}

LV2_Worker_Status WorkResponse(LV2_Handle handle, uint32_t size, const void* body) {
    Shell* shell = ShellOf(handle);
    return shell->dpf_worker->work_response(shell->handle, size, body);
}

uint32_t GetOptions(LV2_Handle handle, LV2_Options_Option* options) {
    Shell* shell = ShellOf(handle);
    return shell->dpf_options->get(shell->handle, options);
}

uint32_t SetOptions(LV2_Handle handle, const LV2_Options_Option* options) {
    Shell* shell = ShellOf(handle);
    return shell->dpf_options->set(shell->handle, options);
}

const void* ExtensionData(const char* uri) {
    static const LV2_State_Interface state = {Save, Restore};
    static const LV2_Worker_Interface worker = {Work, WorkResponse, nullptr};
    static const LV2_Options_Interface options = {GetOptions, SetOptions};
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &state;
    if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &worker;
    if (std::strcmp(uri, LV2_OPTIONS__interface) == 0) return &options;
    // DPF offers no other interface; one it added would take DPF's handle, not the shell's.
    return nullptr;
}

const LV2_Descriptor kDescriptor = {DISTRHO_PLUGIN_URI, Instantiate, ConnectPort,  Activate, Run,
                                    Deactivate,         Cleanup,     ExtensionData};

} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
