// The Match Sound dialog: the search on a worker thread, its progress posted to the dialog,
// the waveforms drawn from min/max columns, the two spectrograms, the target's preview play.
#include "gui/design/dialogs/match_dialog.h"

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/analysis/frequency_analysis.h"
#include "engine/design/noise_builder.h"
#include "engine/match/match_distance.h"
#include "engine/match/match_search.h"
#include "engine/match/match_target.h"
#include "engine/shell/ui_text_table.h"
#include "engine/sources/chooser/preview_loader.h"
#include "engine/sources/file_error.h"
#include "engine/sources/voice.h"
#include "gui/design/dialogs/sonogram_view.h"
#include "gui/shell/message_dialog.h"
#include "ui_DLG_MATCH_SOUND.h"

namespace {

// Each waveform is reduced to this many min/max pairs; DrawWaves places column c at c * width /
// kColumns.
constexpr int32_t kColumns = 480;        // waveform columns
constexpr double kDefaultSeconds = 20.0; // the search's budget without a test's count
// This value is shared by every dialog the process opens; Start reads it when each search begins.
int64_t g_evaluations = 0;               // MatchDialog_SetEvaluations

// Min and max of each column of a sound.
struct Wave {
    // After ColumnsOf, each vector holds kColumns values: the lowest and the highest sample of one
    // column.
    std::vector<float> low, high;
};

// span is the length spread over the columns, and count is the number of samples that actually
// exist. Columns past count keep 0, so a shorter render ends in a flat line on the target's time
// axis. With span 960, column c covers samples 2c and 2c + 1. With span 100, to is at least from +
// 1, so every column still takes one sample: columns 0 to 4 all read sample 0.
void ColumnsOf(const float* samples, int64_t count, int64_t span, Wave* wave) {
    wave->low.assign(kColumns, 0.0f);
    wave->high.assign(kColumns, 0.0f);
    // A span of zero or less leaves every column at zero, which draws as a flat line.
    if (span <= 0) return;
    for (int32_t c = 0; c < kColumns; ++c) {
        const int64_t from = span * c / kColumns;
        const int64_t to = std::max(from + 1, span * (c + 1) / kColumns);
        // Both start at zero, so each column's bar always reaches the zero line; a column of only
        // positive samples has a low of 0.
        float low = 0.0f, high = 0.0f;
        for (int64_t i = from; i < to && i < count; ++i) {
            low = std::min(low, samples[i]);
            high = std::max(high, samples[i]);
        }
        wave->low[c] = low;
        wave->high[c] = high;
    }
}

// Chooses the English or the Japanese text of the given row for the current language.
QString Text(int32_t row) {
    return QString::fromUtf8(UiText_Pick(kMatchTexts[row].english, kMatchTexts[row].japanese));
}

const char* FailedText() {
    return UiText_Pick(kMatchTexts[kMatchTextFailed].english,
                       kMatchTexts[kMatchTextFailed].japanese);
}

// The format must take a double and then a long long, in that order, so only rows written that way
// may be passed.
QString Format(int32_t row, double distance, long long evaluations) {
    char text[256];
    const char* format = UiText_Pick(kMatchTexts[row].english, kMatchTexts[row].japanese);
    std::snprintf(text, sizeof text, format, distance, evaluations);
    return QString::fromUtf8(text);
}

class MatchDialog : public QDialog {
  public:
    // The order matters here: texts, the target's waveform and spectrogram, and the buttons are
    // all set up before Start, which launches the search while the dialog is still being built and
    // before exec runs.
    MatchDialog(QWidget* owner, const char* path, MatchTarget target)
        : QDialog(owner), path_(path), target_(std::move(target)) {
        ui_.setupUi(this);
        setWindowTitle(Text(kMatchTextTitle));
        ui_.buttonPlayTarget->setText(Text(kMatchTextPlayTarget));
        ui_.buttonCancel->setText(Text(kMatchTextCancel));
        ui_.buttonUse->setText(Text(kMatchTextUse));
        ui_.buttonClose->setText(Text(kMatchTextClose));
        ui_.labelTargetSpectrum->setText(Text(kMatchTextTargetSpectrum));
        ui_.labelBestSpectrum->setText(Text(kMatchTextBestSpectrum));
        char line[512];
        std::snprintf(line, sizeof line,
                      UiText_Pick(kMatchTexts[kMatchTextTarget].english,
                                  kMatchTexts[kMatchTextTarget].japanese),
                      path);
        ui_.labelTarget->setText(QString::fromUtf8(line));
        // The target is spread over its own length, so each column covers one 480th of it.
        ColumnsOf(target_.samples.data(), static_cast<int64_t>(target_.samples.size()),
                  static_cast<int64_t>(target_.samples.size()), &target_wave_);
        DrawWaves();
        ui_.spectrumTarget->ShowSamples(target_.samples.data(),
                                        static_cast<int64_t>(target_.samples.size()), kMatchRate);
        connect(ui_.buttonPlayTarget, &QPushButton::clicked, this, [this]() { PlayTarget(); });
        // Match_Run polls this flag. Disabling the button makes the cancel a one-time action, and
        // the best design found so far is kept.
        connect(ui_.buttonCancel, &QPushButton::clicked, this, [this]() {
            cancel_.store(true);
            ui_.buttonCancel->setEnabled(false);
        });
        connect(ui_.buttonUse, &QPushButton::clicked, this, &QDialog::accept);
        connect(ui_.buttonClose, &QPushButton::clicked, this, &QDialog::reject);
        Start();
    }
    // The worker uses this object, so it has to be joined before any member is destroyed.
    ~MatchDialog() override {
        Stop();
        Preview_Clear(&voice_, &play_id_);
    }

    // The best design is meaningful only after the worker has been joined, which Finished does
    // before Use becomes enabled.
    const NoiseDesign& design() const { return result_.design; }

  protected:
    // Close and Escape stop the search first; the design stays as it was.
    void reject() override {
        Stop();
        QDialog::reject();
    }

  private:
    void Start() {
        options_.threads = 0;
        // A positive count with seed 1 makes every run repeat the same search; otherwise the
        // budget is twenty seconds of time.
        if (g_evaluations > 0) {
            options_.evaluations = g_evaluations;
            options_.seed = 1;
        } else {
            options_.seconds = kDefaultSeconds;
        }
        // best_render_ is allocated here, on the interface thread, before the worker starts, so
        // Progress never allocates it. Both a failed allocation and a failed thread start end up
        // in Finished with ok false, and worker_ is then not joinable.
        try {
            // Room for the longest design, and for the target's length when that is longer.
            best_render_.resize(std::max(
                static_cast<size_t>(NoiseBuilder_RenderFrames(kMatchMaxSamples * 2, kMatchRate)),
                target_.samples.size()));
            worker_ = std::thread([this]() { Run(); });
        } catch (...) {
            Finished(false, "out of memory");
        }
    }

    // The worker thread: the whole search, then the end posted to the dialog.
    void Run() {
        std::string error;
        // Match_Run blocks for the whole search and fills result_. error is copied into the queued
        // call, so the worker's local copy may die first.
        const bool ok =
            Match_Run(target_, options_, &cancel_, &MatchDialog::Progress, this, &result_, &error);
        QMetaObject::invokeMethod(
            this, [this, ok, error]() { Finished(ok, error); }, Qt::QueuedConnection);
    }

    // On the worker thread: a better design is rendered, reduced to columns and analysed
    // there (between evaluations, so the search only pauses); the numbers, columns and
    // spectrogram are posted to the dialog. The spectrogram covers the target's length, so
    // that the two sit on one time axis: a shorter design ends in silence, a longer one is cut.
    static void Progress(const MatchProgress& progress, void* user) {
        auto* self = static_cast<MatchDialog*>(user);
        auto wave = std::make_shared<Wave>();
        auto grid = std::make_shared<SpectrogramGrid>();
        // Only a strictly smaller distance counts as better. shown_ starts at 1e300, so the first
        // design reported is always drawn.
        const bool better = progress.best != nullptr && progress.best_distance < self->shown_;
        if (better) {
            self->shown_ = progress.best_distance;
            const int64_t frames =
                NoiseBuilder_RenderFrames(progress.best->sample_count, kMatchRate);
            const auto span = static_cast<int64_t>(self->target_.samples.size());
            float* render = self->best_render_.data();
            // The frame check keeps the render inside the buffer. If the check fails or the render
            // fails, the wave and the grid stay empty, and the interface thread keeps the ones it
            // already shows.
            if (frames <= static_cast<int64_t>(self->best_render_.size()) &&
                NoiseBuilder_Render(*progress.best, 1, kMatchRate, 32, render, false)) {
                ColumnsOf(render, frames, span, wave.get());
                // The samples from the design's end up to the target's length are set to silence.
                // A longer render is cut simply because only span samples are analysed.
                if (frames < span) std::fill(render + frames, render + span, 0.0f);
                if (!Spectrogram_Compute(render, span, kMatchRate, SpectrogramView_Settings(),
                                         grid.get()))
                    *grid = SpectrogramGrid{};
            }
        }
        double fraction = 0.0;
        // Progress is measured by count when the search has one, otherwise by time. For example,
        // 250 of 1000 evaluations gives 0.25, and 5 seconds elapsed with 15 remaining also gives
        // 0.25. Either way the bar is then set to 250.
        if (progress.budget > 0)
            fraction = static_cast<double>(progress.evaluations) / progress.budget;
        else if (progress.elapsed_seconds + progress.remaining_seconds > 0.0)
            fraction =
                progress.elapsed_seconds / (progress.elapsed_seconds + progress.remaining_seconds);
        char text[256];
        // The progress format takes a long long and two doubles, in that order.
        std::snprintf(text, sizeof text,
                      UiText_Pick(kMatchTexts[kMatchTextProgress].english,
                                  kMatchTexts[kMatchTextProgress].japanese),
                      static_cast<long long>(progress.evaluations), progress.best_distance,
                      progress.remaining_seconds);
        const QString status = QString::fromUtf8(text);
        // The queued lambda holds copies and the shared wave and grid, so it stays valid after
        // Progress returns and the worker moves on.
        QMetaObject::invokeMethod(
            self,
            [self, wave, grid, better, fraction, status]() {
                // The waveforms are redrawn on every report, but the best wave is replaced only
                // when a new one was made.
                if (better && !wave->low.empty()) self->best_wave_ = *wave;
                if (better && grid->columns > 0) self->ui_.spectrumBest->ShowGrid(*grid);
                self->ui_.progressBar->setValue(static_cast<int>(fraction * 1000.0));
                self->ui_.labelStatus->setText(status);
                self->DrawWaves();
            },
            Qt::QueuedConnection);
    }

    void Finished(bool ok, const std::string& error) {
        // The worker's final step was to post this call, so the join returns promptly. After a
        // failed Start there is no thread to join.
        if (worker_.joinable()) worker_.join();
        ui_.buttonCancel->setEnabled(false);
        // On failure the status line and a message box both give the cause, and the function
        // returns before Use is ever enabled.
        if (!ok) {
            ui_.labelStatus->setText(QString::fromUtf8(error.c_str()));
            const std::string text = std::string(FailedText()) + "\n" + path_ + ": " + error;
            SystemMessage(this, text.c_str(), "error");
            return;
        }
        ui_.progressBar->setValue(1000);
        ui_.labelStatus->setText(Format(result_.cancelled ? kMatchTextCancelled : kMatchTextDone,
                                        result_.distance,
                                        static_cast<long long>(result_.evaluations)));
        ui_.buttonUse->setEnabled(true);
        ui_.buttonUse->setDefault(true);
    }

    // Stops the search and waits for the worker (within one evaluation per worker).
    void Stop() {
        // Stop can be called more than once: after the first join, worker_ is no longer joinable.
        cancel_.store(true);
        if (worker_.joinable()) worker_.join();
    }

    void PlayTarget() {
        // Any earlier preview is stopped first. play_id_ is recorded only when the load actually
        // started playing.
        Preview_Clear(&voice_, &play_id_);
        const PreviewResult result = Preview_Load(&voice_, path_.c_str(), CHOOSER_WAV, true);
        if (result.playing) play_id_ = result.play_id;
    }

    // The target in grey, the best design so far over it in the highlight colour.
    void DrawWaves() {
        // The image takes the label's minimum size, not its current size.
        const QSize size = ui_.labelWave->minimumSize();
        QImage image(size, QImage::Format_RGB32);
        image.fill(palette().color(QPalette::Base));
        QPainter painter(&image);
        const double middle = size.height() / 2.0;
        // A full-scale sample stops 2 pixels short of the edge. With a height of 100, middle is 50
        // and scale is 48, so 1.0 is drawn at y 2 and -1.0 at y 98.
        const double scale = (size.height() - 4) / 2.0;
        const auto draw = [&](const Wave& wave, const QColor& colour) {
            painter.setPen(colour);
            for (int32_t c = 0; c < static_cast<int32_t>(wave.low.size()); ++c) {
                const int x = c * size.width() / kColumns;
                painter.drawLine(x, static_cast<int>(middle - wave.high[c] * scale), x,
                                 static_cast<int>(middle - wave.low[c] * scale));
            }
        };
        // The target is drawn first, so the best design's columns are painted over it.
        draw(target_wave_, QColor(160, 160, 160));
        draw(best_wave_, palette().color(QPalette::Highlight));
        painter.end();
        ui_.labelWave->setPixmap(QPixmap::fromImage(image));
    }

    Ui::DlgMatchSound ui_;
    std::string path_;
    MatchTarget target_;
    MatchOptions options_;
    MatchResult result_; // written by the worker; read once it has been joined
    std::atomic<bool> cancel_{false};
    std::thread worker_;
    // Worker thread only: the best distance drawn so far and the render it is drawn from.
    double shown_ = 1e300;
    std::vector<float> best_render_;
    // Interface thread only.
    Wave target_wave_, best_wave_;
    Voice voice_;
    int32_t play_id_ = -1;
};

} // namespace

void MatchDialog_SetEvaluations(int64_t evaluations) {
    g_evaluations = evaluations;
}

bool MatchDialog_Run(QWidget* owner, const char* path, NoiseDesign* design) {
    MatchTarget target;
    FileError error;
    if (!MatchTarget_Read(path, &target, &error)) {
        const std::string text =
            std::string(FailedText()) + "\n" + path + ": " + FileError_Text(error);
        SystemMessage(owner, text.c_str(), "error");
        return false;
    }
    MatchDialog dialog(owner, path, std::move(target));
    if (dialog.exec() != QDialog::Accepted) return false;
    *design = dialog.design();
    return true;
}
