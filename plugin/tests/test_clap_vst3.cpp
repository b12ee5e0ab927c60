// The CLAP build in a small host over the CLAP headers DPF ships: a design set through the
// plug-in's state plays the root note to Build's samples. The VST3 build is loaded and
// instantiated through its factory.
#include <gtest/gtest.h>

#include <clap/entry.h>
#include <clap/events.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/state.h>
#include <clap/host.h>
#include <clap/plugin-factory.h>
#include <clap/plugin.h>
#include <dlfcn.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/heavy_design.h"
#include "engine/design/design_presets.h"
#include "engine/design/noise_file.h"

namespace fs = std::filesystem;

// The modules stay mapped after dlclose (as in most hosts): what their static objects hold is
// then not taken for a leak.

namespace {

// Answering nullptr for every id shows the plug-in a host without extensions.
const void* HostExtension(const clap_host_t*, const char*) {
    return nullptr;
}
// Serves as request_restart, request_process and request_callback, so every request is ignored.
void HostNothing(const clap_host_t*) {}

const clap_host_t kHost = {CLAP_VERSION,  nullptr,     "murmel test host", "murmel",   "", "1",
                           HostExtension, HostNothing, HostNothing,        HostNothing};

// Adapts a vector of MIDI events to clap_input_events_t through ctx. Get does not check i, so the
// plug-in must stay below Size.
struct Events {
    std::vector<clap_event_midi_t> midi;
    static uint32_t Size(const clap_input_events_t* list) {
        return static_cast<uint32_t>(static_cast<const Events*>(list->ctx)->midi.size());
    }
    static const clap_event_header_t* Get(const clap_input_events_t* list, uint32_t i) {
        return &static_cast<const Events*>(list->ctx)->midi[i].header;
    }
};
// Accepts and discards every event the plug-in outputs.
bool TryPush(const clap_output_events_t*, const clap_event_header_t*) {
    return true;
}

// One in-memory byte string serves both stream directions; at is the read position.
struct Stream {
    std::string bytes;
    size_t at = 0;
    // Copies no more than the bytes left, so at the end it returns 0. For example, 10 bytes with
    // at 8 and size 4 gives n = 2.
    static int64_t Read(const clap_istream_t* s, void* buffer, uint64_t size) {
        auto* self = static_cast<Stream*>(s->ctx);
        const size_t n = std::min<size_t>(size, self->bytes.size() - self->at);
        std::memcpy(buffer, self->bytes.data() + self->at, n);
        self->at += n;
        return static_cast<int64_t>(n);
    }
    // Appends everything and reports the full size as written.
    static int64_t Write(const clap_ostream_t* s, const void* buffer, uint64_t size) {
        static_cast<Stream*>(s->ctx)->bytes.append(static_cast<const char*>(buffer), size);
        return static_cast<int64_t>(size);
    }
};

TEST(ClapInstrument, PlaysTheRootNoteAsBuilt) {
    // The process id in the directory name keeps concurrent runs from sharing files.
    const fs::path dir = fs::temp_directory_path() / ("murmel_clap_" + std::to_string(getpid()));
    fs::create_directories(dir);
    NoiseDesign design = HeavyDesign(true);
    // 22050 samples is half a second at the 44100 Hz used below.
    design.sample_count = 22050;
    const std::string path = (dir / "heavy.qvnoise").string();
    ASSERT_TRUE(NoiseFile_Save(path.c_str(), &design));

    // RTLD_NODELETE is what keeps the module mapped after dlclose.
    void* module = dlopen(MURMEL_CLAP_FILE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(module, nullptr) << dlerror();
    const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(module, "clap_entry"));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->init(MURMEL_CLAP_FILE));
    const auto* factory =
        static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    ASSERT_NE(factory, nullptr);
    // The module must expose exactly one plug-in.
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    const clap_plugin_descriptor_t* descriptor = factory->get_plugin_descriptor(factory, 0);
    EXPECT_STREQ(descriptor->id, "org.murmelnoise.instrument");
    const clap_plugin_t* plugin = factory->create_plugin(factory, &kHost, descriptor->id);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->init(plugin));

    // The design goes in as a saved state would bring it.
    const auto* state =
        static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    ASSERT_NE(state, nullptr);
    Stream in;
    // NUL-terminated begin and end markers enclose the key "design" and the design's path,
    // followed by one trailing byte; Stream::Read hands these out in chunks.
    in.bytes = std::string("__dpf_state_begin__") + '\0' + "design" + '\0' + path + '\0' +
               "__dpf_state_end__" + '\0' + '\xfe';
    clap_istream_t istream{&in, Stream::Read};
    ASSERT_TRUE(state->load(plugin, &istream));
    Stream out;
    clap_ostream_t ostream{&out, Stream::Write};
    ASSERT_TRUE(state->save(plugin, &ostream));
    // Saving back must yield the same key and path pair, which shows that load stored the path.
    EXPECT_NE(out.bytes.find(std::string("design") + '\0' + path + '\0'), std::string::npos);

    // Runs at 44100 Hz with blocks of 1 to 64 frames.
    ASSERT_TRUE(plugin->activate(plugin, 44100.0, 1, 64));
    ASSERT_TRUE(plugin->start_processing(plugin));
    std::vector<float> left(64), right(64), pcm;
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t output{};
    output.data32 = channels;
    output.channel_count = 2;
    Events events;
    clap_input_events_t in_events{&events, Events::Size, Events::Get};
    clap_output_events_t out_events{nullptr, TryPush};
    clap_event_midi_t note{};
    // The header fields are size, time 0 (the block's first frame), the core event space, the MIDI
    // type and no flags.
    note.header = {sizeof(clap_event_midi_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
    // The MIDI bytes are note-on on channel 1, note 69, velocity 127.
    note.data[0] = 0x90;
    note.data[1] = 69;
    note.data[2] = 127;
    // The note goes only into the first block, because the list is cleared after each process
    // call.
    events.midi.push_back(note);
    // The run covers the design's 22050 samples plus 640 more. The loop makes 355 blocks of 64
    // frames (22720 frames), which pcm stores interleaved as left, right.
    for (int64_t at = 0; at < 22050 + 640; at += 64) {
        clap_process_t process{};
        process.steady_time = at;
        process.frames_count = 64;
        process.audio_outputs = &output;
        process.audio_outputs_count = 1;
        process.in_events = &in_events;
        process.out_events = &out_events;
        ASSERT_NE(plugin->process(plugin, &process), CLAP_PROCESS_ERROR);
        events.midi.clear();
        for (int f = 0; f < 64; ++f) {
            pcm.push_back(left[f]);
            pcm.push_back(right[f]);
        }
    }
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
    entry->deinit();
    dlclose(module);

    std::vector<uint8_t> built;
    // The reference is built as 2 channels at 44100 Hz and 16 bits, so it is interleaved
    // little-endian int16 in the same order as pcm.
    ASSERT_TRUE(NoiseBuilder_Build(&built, &design, 2, 44100, 16, false));
    for (size_t i = 0; i < pcm.size(); ++i) {
        // Each value is rebuilt from its low and high bytes; bytes 0x00, 0x80 give -32768. Past
        // the built data the plug-in must output silence.
        const int want =
            i < built.size() / 2 ? static_cast<int16_t>(built[2 * i] | (built[2 * i + 1] << 8)) : 0;
        // The float output is scaled to the int16 range and may differ by at most one step.
        ASSERT_NEAR(pcm[i] * 32768.0, want, 1.0) << "sample " << i;
    }
    fs::remove_all(dir);
}

// ModuleEntry, ModuleExit and GetPluginFactory are the entry points of a VST3 module on Linux, and
// all three must be present.
TEST(Vst3Instrument, LoadsAndInstantiatesThroughItsFactory) {
    void* module = dlopen(MURMEL_VST3_FILE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(module, nullptr) << dlerror();
    auto* entry = reinterpret_cast<bool (*)(void*)>(dlsym(module, "ModuleEntry"));
    auto* exit = reinterpret_cast<bool (*)()>(dlsym(module, "ModuleExit"));
    auto* get_factory = reinterpret_cast<const void* (*)()>(dlsym(module, "GetPluginFactory"));
    ASSERT_TRUE(entry != nullptr && exit != nullptr && get_factory != nullptr);
    ASSERT_TRUE(entry(module));
    // Travesty objects are pointers to a pointer to a table of methods, so every call goes through
    // (*factory)-> and passes the object itself.
    auto** factory = static_cast<v3_plugin_factory_cpp**>(const_cast<void*>(get_factory()));
    ASSERT_NE(factory, nullptr);
    ASSERT_GE((*factory)->v1.num_classes(factory), 1);
    v3_class_info info{};
    ASSERT_EQ((*factory)->v1.get_class_info(factory, 0, &info), V3_OK);
    EXPECT_STREQ(info.name, "murmel Noise");
    EXPECT_STREQ(info.category, "Audio Module Class");
    v3_component_cpp** component = nullptr;
    ASSERT_EQ((*factory)->v1.create_instance(factory, info.class_id, v3_component_iid,
                                             reinterpret_cast<void**>(&component)),
              V3_OK);
    ASSERT_NE(component, nullptr);
    ASSERT_EQ((*component)->base.initialize(component, nullptr), V3_OK);
    // The component must offer one audio output bus and one event input bus.
    EXPECT_EQ((*component)->comp.get_bus_count(component, V3_AUDIO, V3_OUTPUT), 1);
    EXPECT_EQ((*component)->comp.get_bus_count(component, V3_EVENT, V3_INPUT), 1);
    EXPECT_EQ((*component)->base.terminate(component), V3_OK);
    (*component)->unref(component);
    (*factory)->unref(factory);
    EXPECT_TRUE(exit());
    dlclose(module);
}

// The factory presets are the VST3 build's programs: a program-change parameter whose values
// carry the presets' names, in the editor's order.
TEST(Vst3Instrument, TheFactoryPresetsAreItsPrograms) {
    void* module = dlopen(MURMEL_VST3_FILE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(module, nullptr) << dlerror();
    auto* entry = reinterpret_cast<bool (*)(void*)>(dlsym(module, "ModuleEntry"));
    auto* exit = reinterpret_cast<bool (*)()>(dlsym(module, "ModuleExit"));
    auto* get_factory = reinterpret_cast<const void* (*)()>(dlsym(module, "GetPluginFactory"));
    ASSERT_TRUE(entry != nullptr && exit != nullptr && get_factory != nullptr);
    ASSERT_TRUE(entry(module));
    auto** factory = static_cast<v3_plugin_factory_cpp**>(const_cast<void*>(get_factory()));
    v3_class_info info{};
    ASSERT_EQ((*factory)->v1.get_class_info(factory, 0, &info), V3_OK);
    v3_component_cpp** component = nullptr;
    ASSERT_EQ((*factory)->v1.create_instance(factory, info.class_id, v3_component_iid,
                                             reinterpret_cast<void**>(&component)),
              V3_OK);
    ASSERT_EQ((*component)->base.initialize(component, nullptr), V3_OK);
    v3_tuid controller_id{};
    // The component names its controller's class, and the controller is then created from the same
    // factory.
    ASSERT_EQ((*component)->comp.get_controller_class_id(component, controller_id), V3_OK);
    v3_edit_controller_cpp** controller = nullptr;
    ASSERT_EQ((*factory)->v1.create_instance(factory, controller_id, v3_edit_controller_iid,
                                             reinterpret_cast<void**>(&controller)),
              V3_OK);
    ASSERT_EQ((*controller)->base.initialize(controller, nullptr), V3_OK);
    std::vector<std::string> names;
    // The loop walks every parameter, but only those flagged as program change add names.
    for (int32_t i = 0; i < (*controller)->ctrl.get_parameter_count(controller); ++i) {
        v3_param_info param{};
        ASSERT_EQ((*controller)->ctrl.get_parameter_info(controller, i, &param), V3_OK);
        if ((param.flags & V3_PARAM_PROGRAM_CHANGE) == 0) continue;
        // With step_count one less than the preset count, k / step_count reaches each preset from
        // 0 to 1. For example, 5 presets give step 4 and the values 0, 0.25, …, 1.
        ASSERT_EQ(param.step_count, kDesignPresetCount - 1);
        for (int32_t k = 0; k <= param.step_count; ++k) {
            v3_str_128 text{};
            ASSERT_EQ((*controller)
                          ->ctrl.get_parameter_string_for_value(
                              controller, param.param_id, static_cast<double>(k) / param.step_count,
                              text),
                      V3_OK);
            std::string name;
            // v3_str_128 holds UTF-16 units; each one is narrowed to a char, reading up to the
            // first 0 or 128 units.
            for (int c = 0; c < 128 && text[c] != 0; ++c)
                name += static_cast<char>(text[c]);
            names.push_back(name);
        }
    }
    // The count must match exactly, so exactly one program-change parameter must carry all the
    // presets, in the same order as kDesignPresets.
    ASSERT_EQ(names.size(), static_cast<size_t>(kDesignPresetCount));
    for (int32_t k = 0; k < kDesignPresetCount; ++k)
        EXPECT_EQ(names[k], kDesignPresets[k].name);
    (*controller)->base.terminate(controller);
    (*controller)->unref(controller);
    (*component)->base.terminate(component);
    (*component)->unref(component);
    (*factory)->unref(factory);
    EXPECT_TRUE(exit());
    dlclose(module);
}

} // namespace
