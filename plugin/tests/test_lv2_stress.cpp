// The built LV2 bundle driven from three host threads at once, as the LV2 state and worker
// extensions allow: one runs blocks (notes, patch:Set messages to designs, a pipe and a
// missing file, windows opening), one is the worker that loads what the blocks ask for, and
// one saves the state again and again. Run under ASan and ThreadSanitizer (label "stress"),
// where a race on the plug-in's or DPF's state shows as a report.
//
// The length is a fixed number of blocks, not a time: 6000 blocks of 64 frames with a design
// change every 8 blocks gives 750 loads and, on the saving thread, some thousand saves that
// overlap them; the whole run takes a few seconds under the sanitizers.
#include "plugin/tests/lv2_test_host.h"

#include <sys/stat.h>

#include <thread>

namespace {

constexpr int kStressBlocks = 6000;

TEST_F(Lv2Instrument, BlocksWorkerAndSavesRunAtOnce) {
    std::vector<std::string> designs = {
        SaveDesign("four_units.json", ShortHeavy()), SaveDesign("sine.qvnoise", SteadySine()),
        (dir_ / "pipe.qvnoise").string(), (dir_ / "missing.qvnoise").string()};
    ASSERT_EQ(mkfifo(designs[2].c_str(), 0600), 0);
    // The log is not captured: a sanitizer's report must reach the test's output.
    Host host(44100);
    ASSERT_NE(host.instance, nullptr);
    host.threaded_worker = true;
    host.events_out_capacity = 1024; // the design's bytes reach the window in pieces
    const LV2_State_Interface* state_interface = StateInterface(host);
    ASSERT_NE(state_interface, nullptr);

    std::thread worker([&host] { host.WorkerLoop(); });
    std::atomic<bool> blocks_done{false};
    std::atomic<int> saves{0};
    SavedState last;
    last.host = &host;
    std::thread saver([&] {
        while (!blocks_done.load()) {
            SavedState state;
            state.host = &host;
            state_interface->save(lilv_instance_get_handle(host.instance), SavedState::Store,
                                  &state, LV2_STATE_IS_POD, host.features);
            ++saves;
            std::lock_guard<std::mutex> lock(last.mutex);
            last.values = state.values;
        }
    });

    bool finite = true;
    for (int b = 0; b < kStressBlocks; ++b) {
        if (b % 8 == 0) host.SetDesign(designs[(b / 8) % designs.size()]);
        if (b % 12 == 0) host.NoteOn(5, 48 + b % 36);
        if (b % 300 == 0) host.FromWindow("__dpf_ui_data__", "");
        host.Run(nullptr);
        for (float x : host.out[0])
            finite = finite && std::isfinite(x);
    }
    blocks_done = true;
    saver.join();
    host.StopWorker();
    worker.join();

    EXPECT_TRUE(finite);
    EXPECT_GT(saves.load(), 10);
    // The last save holds a path that was asked for and the bytes of a design that was read.
    const std::string path = last.values["urn:murmelnoise:instrument#design"].second.c_str();
    EXPECT_NE(std::find(designs.begin(), designs.end(), path), designs.end()) << path;
    const std::string kept = last.values["urn:distrho:design_data"].second.c_str();
    EXPECT_TRUE(kept.rfind(designs[0] + "\n", 0) == 0 || kept.rfind(designs[1] + "\n", 0) == 0)
        << kept.substr(0, 200);
    // The window got whole values.
    EXPECT_FALSE(host.window["design_data"].empty());
    std::printf("%d blocks, %d loads asked for, %d saves beside them\n", kStressBlocks,
                kStressBlocks / 8, saves.load());
}

} // namespace
