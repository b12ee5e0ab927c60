// The file chooser on a folder of 2000 sound files: listing it (entries read, list filled and
// laid out), and the whole opening of the dialog on it. Qt runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include "bench/bench_app.h"
#include <stdlib.h>

#include <QApplication>
#include <QListWidget>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/shell/app_config.h"
#include "gui/sources/chooser/file_chooser.h"
#include "gui/sources/chooser/file_chooser_dialog.h"

namespace {

constexpr int kFileCount = 2000;

// A temporary folder of kFileCount empty .wav files and a small-files folder, removed at exit.
class SoundFolder {
  public:
    SoundFolder() {
        char pattern[] = "/tmp/murmel_bench_chooser.XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        root_ = pattern;
        folder_ = root_ + "/sounds";
        std::filesystem::create_directory(folder_);
        std::filesystem::create_directory(root_ + "/data");
        for (int i = 0; i < kFileCount; ++i) {
            char file_name[64];
            std::snprintf(file_name, sizeof file_name, "/take_%04d.wav", i);
            if (std::FILE* file = std::fopen((folder_ + file_name).c_str(), "wb"))
                std::fclose(file);
        }
        SmallFiles_SetFolder((root_ + "/data").c_str());
    }
    ~SoundFolder() {
        if (!root_.empty()) std::filesystem::remove_all(root_);
    }
    const std::string& folder() const { return folder_; }

  private:
    std::string root_;
    std::string folder_;
};

SoundFolder& Folder() {
    static SoundFolder folder;
    return folder;
}

void BM_ChooserListFolder2000(benchmark::State& state) {
    BenchApp_Ensure();
    char path[kPathMax];
    std::snprintf(path, sizeof path, "%s", Folder().folder().c_str());
    ChooserRequest request;
    request.kinds = ChooserKinds::kWav;
    request.path = path;
    FileChooserDialog dialog(nullptr);
    dialog.Open(&request);
    QListWidget* list = dialog.findChild<QListWidget*>();
    for (auto _ : state) {
        dialog.ListPath(Folder().folder());
        QApplication::processEvents(); // the delayed layout and the paint
        benchmark::DoNotOptimize(list->count());
    }
    if (list->count() != kFileCount + 1) state.SkipWithError("not every file was listed");
    dialog.done(0);
}
BENCHMARK(BM_ChooserListFolder2000)->Unit(benchmark::kMillisecond);

void BM_ChooserOpenFolder2000(benchmark::State& state) {
    BenchApp_Ensure();
    char path[kPathMax];
    int listed = 0;
    for (auto _ : state) {
        std::snprintf(path, sizeof path, "%s", Folder().folder().c_str());
        ChooserRequest request;
        request.kinds = ChooserKinds::kWav;
        request.path = path;
        FileChooserDialog dialog(nullptr);
        dialog.Open(&request);
        QApplication::processEvents();
        listed = dialog.findChild<QListWidget*>()->count();
        dialog.done(0);
    }
    if (listed != kFileCount + 1) state.SkipWithError("not every file was listed");
}
BENCHMARK(BM_ChooserOpenFolder2000)->Unit(benchmark::kMillisecond);

} // namespace
