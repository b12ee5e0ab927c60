// The built LV2 bundle (build/lv2/murmelnoise.lv2) in a small host over lilv: designs set with
// patch:Set through the worker, MIDI in, blocks out, compared with the library's renders.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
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

namespace {

constexpr uint32_t kBlock = 64;
const char* const kUri = "urn:murmelnoise:instrument";

// URIDs shared by the host's features.
struct UridMap {
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> names{""};
    LV2_URID Map(const char* uri) {
        auto it = ids.find(uri);
        if (it != ids.end()) return it->second;
        names.push_back(uri);
        return ids[uri] = static_cast<LV2_URID>(names.size() - 1);
    }
    static LV2_URID MapFn(LV2_URID_Map_Handle h, const char* uri) {
        return static_cast<UridMap*>(h)->Map(uri);
    }
    static const char* UnmapFn(LV2_URID_Unmap_Handle h, LV2_URID id) {
        auto* self = static_cast<UridMap*>(h);
        return id < self->names.size() ? self->names[id].c_str() : nullptr;
    }
};

struct Host {
    static LilvWorld* world;
    static const LilvPlugin* plugin;

    UridMap urids;
    LV2_URID_Map map{&urids, UridMap::MapFn};
    LV2_URID_Unmap unmap{&urids, UridMap::UnmapFn};
    std::vector<std::vector<uint8_t>> work; // scheduled by the plug-in, run after each block
    LV2_Worker_Schedule schedule{this, ScheduleFn};
    int32_t block_length = kBlock;
    std::vector<LV2_Options_Option> options;
    LV2_Feature map_feature{LV2_URID__map, &map};
    LV2_Feature unmap_feature{LV2_URID__unmap, &unmap};
    LV2_Feature schedule_feature{LV2_WORKER__schedule, &schedule};
    LV2_Feature options_feature{LV2_OPTIONS__options, nullptr};
    LV2_Feature bounded_feature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[6] = {&map_feature,     &unmap_feature,   &schedule_feature,
                                      &options_feature, &bounded_feature, nullptr};

    LilvInstance* instance = nullptr;
    const LV2_Worker_Interface* worker = nullptr;
    std::map<std::string, float> controls; // by symbol
    std::vector<float> out[2];
    alignas(8) uint8_t events_in[8192];
    alignas(8) uint8_t events_out[8192];
    uint32_t events_out_index = UINT32_MAX;
    LV2_Atom_Forge forge;
    LV2_Atom_Forge_Frame sequence_frame;

    static LV2_Worker_Status ScheduleFn(LV2_Worker_Schedule_Handle h, uint32_t size,
                                        const void* data) {
        auto* self = static_cast<Host*>(h);
        const auto* bytes = static_cast<const uint8_t*>(data);
        self->work.emplace_back(bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }
    static LV2_Worker_Status RespondFn(LV2_Worker_Respond_Handle, uint32_t, const void*) {
        return LV2_WORKER_SUCCESS;
    }

    explicit Host(double rate) {
        const LV2_URID atom_int = map.map(map.handle, LV2_ATOM__Int);
        options = {{LV2_OPTIONS_INSTANCE, 0, map.map(map.handle, LV2_BUF_SIZE__maxBlockLength),
                    sizeof(int32_t), atom_int, &block_length},
                   {LV2_OPTIONS_INSTANCE, 0, map.map(map.handle, LV2_BUF_SIZE__nominalBlockLength),
                    sizeof(int32_t), atom_int, &block_length},
                   {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        options_feature.data = options.data();
        instance = lilv_plugin_instantiate(plugin, rate, features);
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
        lv2_atom_forge_set_buffer(&forge, events_in, sizeof events_in);
        lv2_atom_forge_sequence_head(&forge, &sequence_frame, 0);
    }
    void Midi(uint32_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
        const uint8_t msg[3] = {status, data1, data2};
        lv2_atom_forge_frame_time(&forge, frame);
        lv2_atom_forge_atom(&forge, 3, map.map(map.handle, LV2_MIDI__MidiEvent));
        lv2_atom_forge_write(&forge, msg, 3);
    }
    void NoteOn(uint32_t frame, int note, int velocity = 127) { Midi(frame, 0x90, note, velocity); }
    void NoteOff(uint32_t frame, int note) { Midi(frame, 0x80, note, 0); }
    void SetDesign(const std::string& path) {
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &frame, 0, map.map(map.handle, LV2_PATCH__Set));
        lv2_atom_forge_key(&forge, map.map(map.handle, LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, map.map(map.handle, "urn:murmelnoise:instrument#design"));
        lv2_atom_forge_key(&forge, map.map(map.handle, LV2_PATCH__value));
        lv2_atom_forge_path(&forge, path.c_str(), static_cast<uint32_t>(path.size() + 1));
        lv2_atom_forge_pop(&forge, &frame);
    }

    // Runs one block with the events forged since the last one, then the scheduled work (as a
    // host's worker thread would between blocks); appends the output, interleaved.
    void Run(std::vector<float>* pcm) {
        lv2_atom_forge_pop(&forge, &sequence_frame);
        if (events_out_index != UINT32_MAX) {
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(events_out);
            seq->atom.size = sizeof events_out - sizeof(LV2_Atom);
            seq->atom.type = map.map(map.handle, LV2_ATOM__Chunk);
        }
        lilv_instance_run(instance, kBlock);
        if (pcm != nullptr) {
            for (uint32_t f = 0; f < kBlock; ++f) {
                pcm->push_back(out[0][f]);
                pcm->push_back(out[1][f]);
            }
        }
        std::vector<std::vector<uint8_t>> jobs;
        jobs.swap(work);
        for (auto& job : jobs)
            worker->work(lilv_instance_get_handle(instance), RespondFn, this,
                         static_cast<uint32_t>(job.size()), job.data());
        if (worker->end_run != nullptr) worker->end_run(lilv_instance_get_handle(instance));
        BeginEvents();
    }
    std::vector<float> RunFrames(size_t frames) {
        std::vector<float> pcm;
        while (pcm.size() < frames * 2)
            Run(&pcm);
        pcm.resize(frames * 2);
        return pcm;
    }
    // Sets the design and runs the block that carries the message (and its work).
    void Load(const std::string& path) {
        SetDesign(path);
        Run(nullptr);
        Run(nullptr); // the audio thread takes the new design at the next block
    }
};
LilvWorld* Host::world = nullptr;
const LilvPlugin* Host::plugin = nullptr;

class Lv2Instrument : public ::testing::Test {
  protected:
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
        dir_ = fs::temp_directory_path() /
               ("murmel_lv2_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string SaveDesign(const std::string& name, NoiseDesign design) {
        const std::string path = (dir_ / name).string();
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
NoiseDesign ShortHeavy() {
    NoiseDesign d = HeavyDesign(true);
    d.sample_count = 22050;
    return d;
}

// A 100 Hz sine at full level that holds for one second: steady enough to hear a click in.
NoiseDesign SteadySine() {
    NoiseDesign d;
    NoiseDesign_Allocate(&d, 4, 3);
    NoiseDesign_SetDefaults(&d);
    d.units[0].main_osc.frequency_hz = 100.0f;
    d.units[0].main_osc.volume_pct = 100.0f;
    d.units[0].point_count = 1;
    d.units[0].points[0] = {0, 100};
    return d;
}

// The library's whole render of a design read back from its file, transposed, as floats.
std::vector<float> Render(const std::string& path, int32_t rate, int32_t semitones) {
    NoiseDesign design;
    FileError error;
    EXPECT_TRUE(DesignFile_Read(path.c_str(), &design, &error)) << FileError_Text(error);
    NoiseDesign_Clamp(&design);
    NoiseVoice_TransposeDesign(&design, semitones);
    std::vector<float> pcm(
        static_cast<size_t>(NoiseBuilder_RenderFrames(design.sample_count, rate)) * 2);
    EXPECT_TRUE(NoiseBuilder_Render(design, 2, rate, 32, pcm.data()));
    return pcm;
}

// Output `got` from frame `at` on against `want`, then silence to the end.
void ExpectPlayedAt(const std::vector<float>& got, const std::vector<float>& want, size_t at,
                    float tolerance, const std::string& what) {
    ASSERT_GE(got.size(), 2 * at + want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        const float expected = i < 2 * at || i >= 2 * at + want.size() ? 0.0f : want[i - 2 * at];
        ASSERT_NEAR(got[i], expected, tolerance) << what << ": sample " << i;
    }
}

int ZeroCrossings(const std::vector<float>& pcm) {
    int n = 0;
    for (size_t i = 2; i < pcm.size(); i += 2)
        n += (pcm[i - 2] < 0) != (pcm[i] < 0);
    return n;
}

float MaxStep(const std::vector<float>& pcm, size_t from = 0) {
    float step = 0;
    for (size_t i = std::max<size_t>(2, from); i < pcm.size(); ++i)
        step = std::max(step, std::fabs(pcm[i] - pcm[i - 2]));
    return step;
}

TEST_F(Lv2Instrument, RootNotePlaysBuildWithinOneStep) {
    NoiseDesign design = ShortHeavy();
    const std::string path = SaveDesign("heavy.qvnoise", design);
    Host host(44100);
    ASSERT_NE(host.instance, nullptr);
    host.Load(path);
    host.NoteOn(0, 69);
    const std::vector<float> pcm = host.RunFrames(22050 + 1000);
    NoiseDesign read;
    FileError error;
    ASSERT_TRUE(DesignFile_Read(path.c_str(), &read, &error));
    std::vector<uint8_t> built;
    ASSERT_TRUE(NoiseBuilder_Build(&built, &read, 2, 44100, 16, false));
    ASSERT_EQ(built.size(), 22050u * 4);
    for (size_t i = 0; i < pcm.size(); ++i) {
        const int built_value =
            i < built.size() / 2 ? static_cast<int16_t>(built[2 * i] | (built[2 * i + 1] << 8)) : 0;
        ASSERT_NEAR(pcm[i] * 32768.0, built_value, 1.0) << "sample " << i;
    }
    EXPECT_EQ(host.controls["load_error"], 0.0f);
}

TEST_F(Lv2Instrument, NotesStartAtTheirFrameAndSum) {
    // JSON designs play as .qvnoise ones do; a 48000 Hz host renders at 48000 Hz.
    const std::string path = SaveDesign("heavy.json", ShortHeavy());
    Host host(48000);
    host.Load(path);
    host.NoteOn(10, 69);
    host.NoteOn(37, 76, 127);
    const std::vector<float> pcm = host.RunFrames(24000 + 200);
    const std::vector<float> root = Render(path, 48000, 0), fifth = Render(path, 48000, 7);
    std::vector<float> want(pcm.size(), 0.0f);
    for (size_t i = 0; i < root.size(); ++i)
        want[20 + i] += root[i];
    for (size_t i = 0; i < fifth.size(); ++i)
        want[74 + i] += fifth[i];
    for (size_t i = 0; i < pcm.size(); ++i)
        ASSERT_NEAR(pcm[i], want[i], 1e-6) << "sample " << i;
}

TEST_F(Lv2Instrument, AnOctaveUpDoublesThePitchAndKeepsTheLength) {
    const std::string path = SaveDesign("sine.qvnoise", SteadySine());
    std::vector<float> at_root, octave_up;
    for (int note : {69, 81}) {
        Host host(44100);
        host.Load(path);
        host.NoteOn(0, note);
        (note == 69 ? at_root : octave_up) = host.RunFrames(44100 + 500);
    }
    ExpectPlayedAt(octave_up, Render(path, 44100, 12), 0, 1e-6f, "octave up");
    EXPECT_NEAR(ZeroCrossings(octave_up), 2 * ZeroCrossings(at_root), 2);
    EXPECT_GE(ZeroCrossings(at_root), 199);
    // Both end at one second.
    EXPECT_NE(at_root[2 * 44100 - 2], 0.0f);
    EXPECT_NE(octave_up[2 * 44100 - 2], 0.0f);
    EXPECT_EQ(at_root[2 * 44100], 0.0f);
    EXPECT_EQ(octave_up[2 * 44100], 0.0f);
}

TEST_F(Lv2Instrument, OneShotIgnoresNoteOffAndGateReleasesOver100Ms) {
    const std::string path = SaveDesign("sine.qvnoise", SteadySine());
    const std::vector<float> whole = Render(path, 44100, 0);
    {
        Host host(44100);
        host.Load(path);
        host.NoteOn(0, 69);
        host.Run(nullptr);
        host.NoteOff(3, 69);
        std::vector<float> pcm;
        for (int b = 0; b < 700; ++b)
            host.Run(&pcm);
        ExpectPlayedAt(pcm, std::vector<float>(whole.begin() + 2 * kBlock, whole.end()), 0, 0.0f,
                       "one-shot");
    }
    Host host(44100);
    host.controls["mode"] = 1;
    host.Load(path);
    host.NoteOn(0, 69);
    std::vector<float> pcm;
    host.Run(&pcm);
    host.NoteOff(3, 69);
    for (int b = 0; b < 100; ++b)
        host.Run(&pcm);
    const size_t off = kBlock + 3, release = 4410, fade = 441;
    for (size_t f = 0; f < off + release - fade; ++f)
        ASSERT_EQ(pcm[2 * f], whole[2 * f]) << "frame " << f << " before the fade";
    for (size_t f = off + release - fade; f < off + release; ++f) {
        ASSERT_LE(std::fabs(pcm[2 * f]), std::fabs(whole[2 * f]) + 1e-7f) << "frame " << f;
        const float factor = static_cast<float>(off + release - f) / fade;
        ASSERT_NEAR(pcm[2 * f], whole[2 * f] * factor, 1e-3f) << "frame " << f;
    }
    for (size_t f = off + release; f < pcm.size() / 2; ++f)
        ASSERT_EQ(pcm[2 * f], 0.0f) << "frame " << f << " after the release";
}

TEST_F(Lv2Instrument, TheSeventeenthNoteStealsWithoutAClick) {
    const std::string path = SaveDesign("sine.qvnoise", SteadySine());
    const float own = MaxStep(Render(path, 44100, 0));
    Host host(44100);
    host.Load(path);
    for (int i = 0; i < 16; ++i)
        host.NoteOn(0, 69);
    std::vector<float> pcm;
    host.Run(&pcm);
    host.Run(&pcm);
    // Frame 110 of a 441-frame cycle is the sine's peak: the oldest voice is at full level.
    host.NoteOn(110 - 2 * kBlock, 69);
    for (int b = 0; b < 20; ++b)
        host.Run(&pcm);
    const float peak = *std::max_element(pcm.begin(), pcm.end());
    EXPECT_GT(peak, 15.0f * 0.49f); // 16 voices in phase
    // Sixteen voices move by 16 own steps; the new one adds one and the fading one its fade.
    EXPECT_LE(MaxStep(pcm), 17.0f * own + 0.5f / 220.0f);
    EXPECT_LT(17.0f * own, 0.5f); // a cut voice would jump by its level, 0.5
}

TEST_F(Lv2Instrument, VariationsRepeatAcrossRunsAndDifferAcrossNotes) {
    const std::string path = SaveDesign("heavy.qvnoise", ShortHeavy());
    auto play = [&](int variation) {
        Host host(44100);
        host.controls["variation"] = static_cast<float>(variation);
        host.Load(path);
        std::vector<std::vector<float>> notes;
        for (int n = 0; n < 3; ++n) {
            host.NoteOn(0, 69);
            notes.push_back(host.RunFrames(30000));
        }
        return notes;
    };
    const auto first = play(5), second = play(5), other = play(6), off = play(0);
    EXPECT_EQ(first, second);
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(first[1], first[2]);
    EXPECT_NE(first[0], other[0]);
    EXPECT_EQ(off[0], off[1]);
    ExpectPlayedAt(off[0], Render(path, 44100, 0), 0, 0.0f, "variation off");
}

// Captures what the plug-in writes to stderr (the host's log) while it lives.
class StderrCapture {
  public:
    explicit StderrCapture(const fs::path& file) : file_(file) {
        std::fflush(stderr);
        saved_ = dup(2);
        FILE* f = std::fopen(file.c_str(), "w");
        dup2(fileno(f), 2);
        std::fclose(f);
    }
    std::string Text() {
        std::fflush(stderr);
        std::ifstream in(file_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    ~StderrCapture() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
    }

  private:
    fs::path file_;
    int saved_;
};

TEST_F(Lv2Instrument, AnUnreadableFileKeepsTheLastGoodDesign) {
    const std::string good = SaveDesign("good.qvnoise", ShortHeavy());
    const std::string broken = (dir_ / "broken.qvnoise").string();
    std::ofstream(broken) << "QVNOISE-\x01\x02";
    const std::string junk = (dir_ / "junk.json").string();
    std::ofstream(junk) << "{ \"format\": \"murmelnoise-design\", ";
    const std::string missing = (dir_ / "missing.qvnoise").string();
    const std::vector<float> want = Render(good, 44100, 0);

    StderrCapture log(dir_ / "stderr.txt");
    Host host(44100);
    host.Load(good);
    for (const std::string& bad : {missing, broken, junk}) {
        host.Load(bad);
        EXPECT_EQ(host.controls["load_error"], 1.0f) << bad;
        EXPECT_NE(log.Text().find(bad + ": "), std::string::npos) << bad << "\n" << log.Text();
        host.NoteOn(0, 69);
        ExpectPlayedAt(host.RunFrames(23000), want, 0, 0.0f, bad);
    }
    EXPECT_NE(log.Text().find("missing.qvnoise: No such file or directory"), std::string::npos);
    host.Load(SaveDesign("other.qvnoise", SteadySine()));
    EXPECT_EQ(host.controls["load_error"], 0.0f);
}

// A saved state keyed by URIs, so that a new host (with URIDs of its own) can restore it.
struct SavedState {
    std::map<std::string, std::pair<std::string, std::string>> values; // key -> (type, bytes)
    Host* host = nullptr; // the host whose URIDs the plug-in uses right now

    static LV2_State_Status Store(LV2_State_Handle h, uint32_t key, const void* value, size_t size,
                                  uint32_t type, uint32_t) {
        auto* self = static_cast<SavedState*>(h);
        UridMap& urids = self->host->urids;
        self->values[urids.names[key]] = {urids.names[type],
                                          std::string(static_cast<const char*>(value), size)};
        return LV2_STATE_SUCCESS;
    }
    static const void* Retrieve(LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type,
                                uint32_t* flags) {
        auto* self = static_cast<SavedState*>(h);
        auto it = self->values.find(self->host->urids.names[key]);
        if (it == self->values.end()) return nullptr;
        *size = it->second.second.size();
        *type = self->host->urids.Map(it->second.first.c_str());
        *flags = LV2_STATE_IS_POD;
        return it->second.second.data();
    }
};

const LV2_State_Interface* StateInterface(Host& host) {
    return static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(host.instance, LV2_STATE__interface));
}

TEST_F(Lv2Instrument, ARestoredProjectPlaysWhenTheFileHasMoved) {
    const std::string path = SaveDesign("kept.qvnoise", ShortHeavy());
    const std::vector<float> want = Render(path, 44100, 0);
    SavedState state;
    {
        Host host(44100);
        host.Load(path);
        state.host = &host;
        ASSERT_NE(StateInterface(host), nullptr);
        ASSERT_EQ(StateInterface(host)->save(lilv_instance_get_handle(host.instance),
                                             SavedState::Store, &state, LV2_STATE_IS_POD,
                                             host.features),
                  LV2_STATE_SUCCESS);
        const auto& design = state.values["urn:murmelnoise:instrument#design"];
        EXPECT_EQ(std::string(design.second.c_str()), path);
        EXPECT_EQ(design.first, LV2_ATOM__Path);
    }
    fs::rename(path, dir_ / "moved.qvnoise");

    StderrCapture log(dir_ / "stderr.txt");
    Host host(44100);
    host.urids.Map("urn:some:other:uri"); // URIDs of another session differ
    state.host = &host;
    ASSERT_EQ(StateInterface(host)->restore(lilv_instance_get_handle(host.instance),
                                            SavedState::Retrieve, &state, 0, host.features),
              LV2_STATE_SUCCESS);
    host.Run(nullptr);
    EXPECT_NE(log.Text().find("kept.qvnoise: No such file or directory"), std::string::npos)
        << log.Text();
    EXPECT_EQ(host.controls["load_error"], 1.0f);
    host.NoteOn(0, 69);
    ExpectPlayedAt(host.RunFrames(23000), want, 0, 0.0f, "restored");

    // With the file back in place, the file is what plays.
    fs::rename(dir_ / "moved.qvnoise", path);
    SaveDesign("kept.qvnoise", SteadySine());
    Host again(44100);
    state.host = &again;
    ASSERT_EQ(StateInterface(again)->restore(lilv_instance_get_handle(again.instance),
                                             SavedState::Retrieve, &state, 0, again.features),
              LV2_STATE_SUCCESS);
    again.Run(nullptr);
    again.NoteOn(0, 69);
    ExpectPlayedAt(again.RunFrames(45000), Render(path, 44100, 0), 0, 0.0f, "file back");
    EXPECT_EQ(again.controls["load_error"], 0.0f);
}

} // namespace
