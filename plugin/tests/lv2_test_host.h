// A small LV2 host over lilv for the tests of the built bundle (build/lv2/murmelnoise.lv2):
// designs set with patch:Set through the worker (run after each block, or on a worker thread
// of the test's own), MIDI in, blocks out, state saved and restored, and the messages the
// plug-in sends its window collected as the window would.
#pragma once

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/heavy_design.h"
#include "engine/design/design_file.h"
#include "engine/design/design_json.h"
#include "engine/design/noise_builder.h"
#include "engine/design/noise_file.h"
#include "engine/design/noise_voice.h"

namespace fs = std::filesystem;

// The frames in every Run. The out buffers are sized to it, and block_length, which the options
// give as both the maximum and the nominal block length, starts at it.
constexpr uint32_t kBlock = 64;
inline const char* const kUri = "urn:murmelnoise:instrument";

// URIDs shared by the host's features; any thread.
struct UridMap {
    // A URID is a 1-based position in names, so 0 is never handed out. Each name sits in its own
    // heap string, so the c_str() pointers that UnmapFn returns stay valid as the vector grows.
    std::mutex mutex;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::unique_ptr<std::string>> names; // stable c_str() for unmap
    LV2_URID Map(const char* uri) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = ids.find(uri);
        if (it != ids.end()) return it->second;
        names.push_back(std::make_unique<std::string>(uri));
        // A new URI gets the new size as its id: the first URI mapped gets 1, the second gets 2.
        return ids[uri] = static_cast<LV2_URID>(names.size());
    }
    std::string Name(LV2_URID id) {
        std::lock_guard<std::mutex> lock(mutex);
        return id >= 1 && id <= names.size() ? *names[id - 1] : std::string();
    }
    static LV2_URID MapFn(LV2_URID_Map_Handle h, const char* uri) {
        return static_cast<UridMap*>(h)->Map(uri);
    }
    // Locks itself instead of calling Name, because it must return a pointer into names rather
    // than a copy; an unknown id gives nullptr.
    static const char* UnmapFn(LV2_URID_Unmap_Handle h, LV2_URID id) {
        auto* self = static_cast<UridMap*>(h);
        std::lock_guard<std::mutex> lock(self->mutex);
        return id >= 1 && id <= self->names.size() ? self->names[id - 1]->c_str() : nullptr;
    }
};

struct Host {
    inline static LilvWorld* world = nullptr;
    inline static const LilvPlugin* plugin = nullptr;

    UridMap urids;
    // The features hold pointers to members of this Host. Its mutex members make Host neither
    // copyable nor movable, which keeps those pointers valid.
    LV2_URID_Map map{&urids, UridMap::MapFn};
    LV2_URID_Unmap unmap{&urids, UridMap::UnmapFn};
    // Work scheduled by the plug-in: run after each block, or by WorkerLoop on a thread of
    // its own when threaded_worker is set.
    std::mutex work_mutex;
    std::condition_variable work_ready;
    // ScheduleFn fills this queue. Run drains it unless threaded_worker is set, in which case
    // WorkerLoop does. stop_worker ends WorkerLoop.
    std::vector<std::vector<uint8_t>> work;
    bool threaded_worker = false;
    bool stop_worker = false;
    LV2_Worker_Schedule schedule{this, ScheduleFn};
    int32_t block_length = kBlock;
    std::vector<LV2_Options_Option> options;
    LV2_Feature map_feature{LV2_URID__map, &map};
    LV2_Feature unmap_feature{LV2_URID__unmap, &unmap};
    LV2_Feature schedule_feature{LV2_WORKER__schedule, &schedule};
    // The options list does not exist yet here; the constructor points this feature's data at it.
    LV2_Feature options_feature{LV2_OPTIONS__options, nullptr};
    LV2_Feature bounded_feature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    // Null-terminated, as the LV2 feature array requires.
    const LV2_Feature* features[6] = {&map_feature,     &unmap_feature,   &schedule_feature,
                                      &options_feature, &bounded_feature, nullptr};

    LilvInstance* instance = nullptr;
    const LV2_Worker_Interface* worker = nullptr;
    std::map<std::string, float> controls; // by symbol
    std::vector<float> out[2];
    // Atom buffers, 8-byte aligned as LV2 atoms need. events_out_capacity is the body space
    // offered to the plug-in. Run writes it into the header before every block, because the
    // plug-in overwrites the size with what it wrote.
    alignas(8) uint8_t events_in[8192];
    alignas(8) uint8_t events_out[8192];
    uint32_t events_out_capacity = sizeof events_out - sizeof(LV2_Atom); // for each block
    // UINT32_MAX means the plug-in has no atom output; Run then neither prepares nor reads
    // events_out.
    uint32_t events_out_index = UINT32_MAX;
    // What the window received: each key's last whole value, the pieces of one that are still
    // coming, and how many messages came.
    std::map<std::string, std::string> window;
    std::map<std::string, std::string> window_parts;
    // Counts every key-value message, "_part" pieces included.
    int window_messages = 0;
    // The forge writes into events_in. sequence_frame is the sequence kept open from BeginEvents
    // until the next Run closes it.
    LV2_Atom_Forge forge;
    LV2_Atom_Forge_Frame sequence_frame;

    static LV2_Worker_Status ScheduleFn(LV2_Worker_Schedule_Handle h, uint32_t size,
                                        const void* data) {
        // The bytes are copied, since the pointer belongs to the plug-in. There is no size limit,
        // so every request succeeds, and one waiting worker thread is woken.
        auto* self = static_cast<Host*>(h);
        const auto* bytes = static_cast<const uint8_t*>(data);
        std::lock_guard<std::mutex> lock(self->work_mutex);
        self->work.emplace_back(bytes, bytes + size);
        self->work_ready.notify_one();
        return LV2_WORKER_SUCCESS;
    }
    // Responses are dropped, so the plug-in's work_response is never called by this host.
    static LV2_Worker_Status RespondFn(LV2_Worker_Respond_Handle, uint32_t, const void*) {
        return LV2_WORKER_SUCCESS;
    }

    explicit Host(double rate) {
        const LV2_URID atom_int = map.map(map.handle, LV2_ATOM__Int);
        // The list ends with a zeroed entry. Both block lengths point at block_length.
        options = {{LV2_OPTIONS_INSTANCE, 0, map.map(map.handle, LV2_BUF_SIZE__maxBlockLength),
                    sizeof(int32_t), atom_int, &block_length},
                   {LV2_OPTIONS_INSTANCE, 0, map.map(map.handle, LV2_BUF_SIZE__nominalBlockLength),
                    sizeof(int32_t), atom_int, &block_length},
                   {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        options_feature.data = options.data();
        instance = lilv_plugin_instantiate(plugin, rate, features);
        // If instantiation fails, the rest is skipped and instance stays nullptr, which the
        // destructor checks.
        if (instance == nullptr) return;
        worker = static_cast<const LV2_Worker_Interface*>(
            lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
        out[0].resize(kBlock);
        out[1].resize(kBlock);
        lv2_atom_forge_init(&forge, &map);
        const uint32_t ports = lilv_plugin_get_num_ports(plugin);
        LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
        LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
        LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
        LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
        int audio_index = 0;
        for (uint32_t i = 0; i < ports; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
            // Audio ports take out[0] and out[1] in port order. A control starts at its default,
            // or 0 without one. The atom output is remembered so Run can reset and read it.
            if (lilv_port_is_a(plugin, port, audio)) {
                lilv_instance_connect_port(instance, i, out[audio_index++].data());
            } else if (lilv_port_is_a(plugin, port, control)) {
                LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
                lilv_port_get_range(plugin, port, &def, &min, &max);
                controls[symbol] = def != nullptr ? lilv_node_as_float(def) : 0.0f;
                lilv_node_free(def);
                lilv_node_free(min);
                lilv_node_free(max);
            } else if (lilv_port_is_a(plugin, port, atom)) {
                if (lilv_port_is_a(plugin, port, input)) {
                    lilv_instance_connect_port(instance, i, events_in);
                } else {
                    events_out_index = i;
                    lilv_instance_connect_port(instance, i, events_out);
                }
            }
        }
        // Controls connect once the map holds them all (no rehash moves them afterwards).
        for (uint32_t i = 0; i < ports; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            if (!lilv_port_is_a(plugin, port, control)) continue;
            const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
            lilv_instance_connect_port(instance, i, &controls[symbol]);
        }
        lilv_node_free(audio);
        lilv_node_free(control);
        lilv_node_free(atom);
        lilv_node_free(input);
        // The first sequence opens right away, so events can be forged before the first Run.
        lilv_instance_activate(instance);
        BeginEvents();
    }
    ~Host() {
        if (instance != nullptr) {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }

    void BeginEvents() {
        // Rewinds the forge to the start of events_in and opens a sequence whose events carry
        // frame times.
        lv2_atom_forge_set_buffer(&forge, events_in, sizeof events_in);
        lv2_atom_forge_sequence_head(&forge, &sequence_frame, 0);
    }
    void Midi(uint32_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
        const uint8_t msg[3] = {status, data1, data2};
        // Every MIDI event is 3 bytes. Within a block, frames must be below kBlock and must not
        // decrease, as an atom sequence requires.
        lv2_atom_forge_frame_time(&forge, frame);
        lv2_atom_forge_atom(&forge, 3, map.map(map.handle, LV2_MIDI__MidiEvent));
        lv2_atom_forge_write(&forge, msg, 3);
    }
    void NoteOn(uint32_t frame, int note, int velocity = 127) { Midi(frame, 0x90, note, velocity); }
    void NoteOff(uint32_t frame, int note) { Midi(frame, 0x80, note, 0); }
    void Controller(uint32_t frame, int number, int value) { Midi(frame, 0xB0, number, value); }
    // `value` from -8192 (down) to 8191 (up); 0 is the wheel at rest.
    void Bend(uint32_t frame, int value) {
        // 14 bits, sent low 7 bits first. A value of 0 gives v = 8192, so 0 then 64; -8192 gives
        // 0, 0; 8191 gives 127, 127.
        const int v = value + 8192;
        Midi(frame, 0xE0, v & 0x7F, (v >> 7) & 0x7F);
    }
    // A message from the window (DPF's "KEY\0VALUE\0" key/value atom).
    void FromWindow(const std::string& key, const std::string& value) {
        // Both NULs are part of the body and its size. The event sits at frame 0 of the block.
        std::string body = key + '\0' + value + '\0';
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_atom(&forge, static_cast<uint32_t>(body.size()),
                            map.map(map.handle, "urn:distrho:KeyValueState"));
        lv2_atom_forge_write(&forge, body.data(), static_cast<uint32_t>(body.size()));
    }
    void SetDesign(const std::string& path) {
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_frame_time(&forge, 0);
        // A patch:Set of the design property. The path atom's size counts its terminating NUL.
        lv2_atom_forge_object(&forge, &frame, 0, map.map(map.handle, LV2_PATCH__Set));
        lv2_atom_forge_key(&forge, map.map(map.handle, LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, map.map(map.handle, "urn:murmelnoise:instrument#design"));
        lv2_atom_forge_key(&forge, map.map(map.handle, LV2_PATCH__value));
        lv2_atom_forge_path(&forge, path.c_str(), static_cast<uint32_t>(path.size() + 1));
        lv2_atom_forge_pop(&forge, &frame);
    }

    // Runs one block with the events forged since the last one, then the scheduled work (as a
    // host's worker thread would between blocks) unless a worker thread runs it; appends the
    // output, interleaved, and hands what the plug-in sent to the window.
    void Run(std::vector<float>* pcm) {
        // Closes this block's event sequence. The output header is reset to the full capacity,
        // typed as a Chunk, so the plug-in sees how much room it has.
        lv2_atom_forge_pop(&forge, &sequence_frame);
        if (events_out_index != UINT32_MAX) {
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(events_out);
            seq->atom.size = events_out_capacity;
            seq->atom.type = map.map(map.handle, LV2_ATOM__Chunk);
        }
        lilv_instance_run(instance, kBlock);
        if (pcm != nullptr) {
            for (uint32_t f = 0; f < kBlock; ++f) {
                pcm->push_back(out[0][f]);
                pcm->push_back(out[1][f]);
            }
        }
        if (events_out_index != UINT32_MAX) ReadWindowMessages();
        if (!threaded_worker) {
            // The queue is swapped out under the lock, so work the plug-in schedules while these
            // jobs run waits for the next block. end_run is called after every block, even one
            // with no jobs.
            std::vector<std::vector<uint8_t>> jobs;
            {
                std::lock_guard<std::mutex> lock(work_mutex);
                jobs.swap(work);
            }
            for (auto& job : jobs)
                worker->work(lilv_instance_get_handle(instance), RespondFn, this,
                             static_cast<uint32_t>(job.size()), job.data());
            if (worker->end_run != nullptr) worker->end_run(lilv_instance_get_handle(instance));
        }
        BeginEvents();
    }
    void ReadWindowMessages() {
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(events_out);
        const LV2_URID key_value = map.map(map.handle, "urn:distrho:KeyValueState");
        // A fatal gtest assertion returns from this function, so no events are read when the
        // plug-in reports more than it was offered.
        ASSERT_LE(seq->atom.size, events_out_capacity);
        LV2_ATOM_SEQUENCE_FOREACH(seq, event) {
            if (event->body.type != key_value) continue;
            const char* key = static_cast<const char*>(LV2_ATOM_BODY_CONST(&event->body));
            const std::string name = key;
            // The value starts just past the key's NUL.
            const std::string value = key + name.size() + 1;
            ++window_messages;
            const std::string part = "_part";
            // A key longer than "_part" that ends in it adds a piece under the base key. A whole
            // key completes the value: "design_data_part" = "AB" followed by "design_data" = "CD"
            // gives window["design_data"] = "ABCD".
            if (name.size() > part.size() &&
                name.compare(name.size() - part.size(), part.size(), part) == 0) {
                window_parts[name.substr(0, name.size() - part.size())] += value;
            } else {
                window[name] = window_parts[name] + value;
                window_parts.erase(name);
            }
        }
    }
    // The worker thread of a host: runs scheduled work until StopWorker.
    void WorkerLoop() {
        std::unique_lock<std::mutex> lock(work_mutex);
        for (;;) {
            work_ready.wait(lock, [this] { return stop_worker || !work.empty(); });
            // The queue can only be empty here after StopWorker. Work still queued at stop is run
            // first, and the loop returns on a later pass.
            if (work.empty()) return;
            std::vector<std::vector<uint8_t>> jobs;
            jobs.swap(work);
            // The lock is released during the work, so ScheduleFn from the audio thread is not
            // held up. This loop never calls end_run.
            lock.unlock();
            for (auto& job : jobs)
                worker->work(lilv_instance_get_handle(instance), RespondFn, this,
                             static_cast<uint32_t>(job.size()), job.data());
            lock.lock();
        }
    }
    void StopWorker() {
        std::lock_guard<std::mutex> lock(work_mutex);
        // Set under the lock, so a waiting loop cannot miss it. The caller still has to join the
        // thread.
        stop_worker = true;
        work_ready.notify_all();
    }
    std::vector<float> RunFrames(size_t frames) {
        // Runs whole blocks, then trims. For 100 frames, two blocks give 256 floats, which are
        // trimmed to 200.
        std::vector<float> pcm;
        while (pcm.size() < frames * 2)
            Run(&pcm);
        pcm.resize(frames * 2);
        return pcm;
    }
    // Sets the design and runs the block that carries the message (and its work).
    void Load(const std::string& path) {
        // The two-block timing holds when Run drains the work itself. With threaded_worker set,
        // the job runs whenever the worker thread gets to it.
        SetDesign(path);
        Run(nullptr);
        Run(nullptr); // the audio thread takes the new design at the next block
    }
};

class Lv2Instrument : public ::testing::Test {
  protected:
    // The world and bundle are loaded once for the whole suite. Host::plugin stays nullptr when
    // the URI is missing, and SetUp then fails each test.
    static void SetUpTestSuite() {
        Host::world = lilv_world_new();
        LilvNode* bundle = lilv_new_file_uri(Host::world, nullptr, MURMEL_LV2_BUNDLE "/");
        lilv_world_load_bundle(Host::world, bundle);
        lilv_node_free(bundle);
        LilvNode* uri = lilv_new_uri(Host::world, kUri);
        Host::plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(Host::world), uri);
        lilv_node_free(uri);
    }
    static void TearDownTestSuite() { lilv_world_free(Host::world); }

    void SetUp() override {
        ASSERT_NE(Host::plugin, nullptr) << "no " << kUri << " in " << MURMEL_LV2_BUNDLE;
        // The directory is named after the process id and the test, so concurrent runs do not
        // share files. remove_all first clears anything left from an earlier run.
        dir_ = fs::temp_directory_path() /
               ("murmel_lv2_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string SaveDesign(const std::string& name, NoiseDesign design) {
        const std::string path = (dir_ / name).string();
        // The format follows the path: JSON when DesignJson_IsJsonPath accepts it, otherwise
        // NoiseFile_Save.
        if (DesignJson_IsJsonPath(path)) {
            std::string text;
            EXPECT_TRUE(DesignJson_Write(design, &text));
            std::ofstream(path) << text;
        } else {
            EXPECT_TRUE(NoiseFile_Save(path.c_str(), &design));
        }
        return path;
    }

    fs::path dir_;
};

// The heavy design cut to half a second: four units, every oscillator moving.
inline NoiseDesign ShortHeavy() {
    NoiseDesign d = HeavyDesign(true);
    // The design's other fields are left as HeavyDesign gives them.
    d.sample_count = 22050;
    return d;
}

// A 100 Hz sine at full level that holds for one second: steady enough to hear a click in.
inline NoiseDesign SteadySine() {
    NoiseDesign d;
    NoiseDesign_Allocate(&d, 4, 3);
    NoiseDesign_SetDefaults(&d);
    // Only unit 0 changes; everything else keeps NoiseDesign_SetDefaults' values.
    d.units[0].main_osc.frequency_hz = 100.0f;
    d.units[0].main_osc.volume_pct = 100.0f;
    d.units[0].point_count = 1;
    d.units[0].points[0] = {0, 100};
    return d;
}

// The library's whole render of a design read back from its file, transposed, as floats.
inline std::vector<float> Render(const std::string& path, int32_t rate, int32_t semitones) {
    NoiseDesign design;
    FileError error;
    // The checks are non-fatal, so a failed read or render is reported and the function still
    // returns a buffer of the computed length.
    EXPECT_TRUE(DesignFile_Read(path.c_str(), &design, &error)) << FileError_Text(error);
    NoiseDesign_Clamp(&design);
    NoiseVoice_TransposeDesign(&design, semitones);
    std::vector<float> pcm(
        static_cast<size_t>(NoiseBuilder_RenderFrames(design.sample_count, rate)) * 2);
    EXPECT_TRUE(NoiseBuilder_Render(design, 2, rate, 32, pcm.data()));
    return pcm;
}

// Output `got` from frame `at` on against `want`, then silence to the end.
inline void ExpectPlayedAt(const std::vector<float>& got, const std::vector<float>& want, size_t at,
                           float tolerance, const std::string& what) {
    // Indices count interleaved floats, so frame at is float 2 * at. With at = 10 and 200 wanted
    // floats, floats 0..19 must be 0, 20..219 must match want, and the rest must be 0. The first
    // sample out of tolerance ends the check.
    ASSERT_GE(got.size(), 2 * at + want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        const float expected = i < 2 * at || i >= 2 * at + want.size() ? 0.0f : want[i - 2 * at];
        ASSERT_NEAR(got[i], expected, tolerance) << what << ": sample " << i;
    }
}

inline int ZeroCrossings(const std::vector<float>& pcm) {
    // Counts sign changes between consecutive frames of the left channel only (even indices). A
    // sample of 0 counts as non-negative.
    int n = 0;
    for (size_t i = 2; i < pcm.size(); i += 2)
        n += (pcm[i - 2] < 0) != (pcm[i] < 0);
    return n;
}

inline float MaxStep(const std::vector<float>& pcm, size_t from = 0) {
    // The largest jump between consecutive frames of the same channel, over both channels. from is
    // a float index, raised to at least 2 so that i - 2 exists.
    float step = 0;
    for (size_t i = std::max<size_t>(2, from); i < pcm.size(); ++i)
        step = std::max(step, std::fabs(pcm[i] - pcm[i - 2]));
    return step;
}

// Captures what the plug-in writes to stderr (the host's log) while it lives.
class StderrCapture {
  public:
    explicit StderrCapture(const fs::path& file) : file_(file) {
        // The flush sends output buffered earlier to the old stderr. After dup2, fd 2 has its own
        // descriptor for the file, so closing f leaves fd 2 writing there.
        std::fflush(stderr);
        saved_ = dup(2);
        FILE* f = std::fopen(file.c_str(), "w");
        dup2(fileno(f), 2);
        std::fclose(f);
    }
    std::string Text() {
        // Flushes first, so text still buffered in stderr is in the file before it is read.
        std::fflush(stderr);
        std::ifstream in(file_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    ~StderrCapture() {
        // Flushes and puts the saved descriptor back on fd 2, so later output goes to the real
        // stderr again.
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
    }

  private:
    fs::path file_;
    int saved_;
};

// A saved state keyed by URIs, so that a new host (with URIDs of its own) can restore it.
struct SavedState {
    // Keys and types are stored as URI strings. host must name the Host whose URIDs the plug-in
    // uses during each Store or Retrieve call.
    std::map<std::string, std::pair<std::string, std::string>> values; // key -> (type, bytes)
    Host* host = nullptr; // the host whose URIDs the plug-in uses right now
    std::mutex mutex;

    static LV2_State_Status Store(LV2_State_Handle h, uint32_t key, const void* value, size_t size,
                                  uint32_t type, uint32_t) {
        auto* self = static_cast<SavedState*>(h);
        UridMap& urids = self->host->urids;
        std::lock_guard<std::mutex> lock(self->mutex);
        self->values[urids.Name(key)] = {urids.Name(type),
                                         std::string(static_cast<const char*>(value), size)};
        return LV2_STATE_SUCCESS;
    }
    static const void* Retrieve(LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type,
                                uint32_t* flags) {
        auto* self = static_cast<SavedState*>(h);
        std::lock_guard<std::mutex> lock(self->mutex);
        auto it = self->values.find(self->host->urids.Name(key));
        // An unknown key gives nullptr. Otherwise the type is mapped into the current host's
        // URIDs, the flags are always reported as POD, and the pointer points into the stored
        // string, which stays valid until that key is stored again.
        if (it == self->values.end()) return nullptr;
        *size = it->second.second.size();
        *type = self->host->urids.Map(it->second.first.c_str());
        *flags = LV2_STATE_IS_POD;
        return it->second.second.data();
    }
};

inline const LV2_State_Interface* StateInterface(Host& host) {
    // nullptr when the plug-in offers no state extension.
    return static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(host.instance, LV2_STATE__interface));
}
