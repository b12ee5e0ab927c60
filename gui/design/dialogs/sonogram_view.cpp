// The spectrogram image and its widget.
#include "gui/design/dialogs/sonogram_view.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/shell/ui_text_table.h"
#include "engine/sources/pcm_buffer.h"

// The widget and the match dialog's worker both call this, so the two grids in that dialog share
// one layout.
SpectrogramSettings SpectrogramView_Settings() {
    SpectrogramSettings settings;
    settings.frame_size = 2048;
    settings.columns = 320;
    settings.rows = 80;
    settings.low_hz = 40.0;
    settings.high_hz = 20000.0;
    settings.floor_db = -90.0f;
    return settings;
}

// The colour is interpolated linearly between the two stops that surround the fraction. At 0.4, u
// is 0.4 between the stops at 0.3 and 0.55, which gives red 68, green 24 and blue 132.
QRgb SpectrogramView_Colour(float fraction) {
    struct Stop {
        float at;
        int r, g, b;
    };
    static const Stop kStops[] = {{0.0f, 0, 0, 0},       {0.3f, 20, 20, 120},
                                  {0.55f, 140, 30, 150}, {0.75f, 240, 110, 30},
                                  {0.9f, 250, 220, 60},  {1.0f, 255, 255, 255}};
    const float t = std::clamp(fraction, 0.0f, 1.0f);
    for (size_t i = 1; i < std::size(kStops); ++i) {
        // The loop stops at the first stop at or above t. A t of 0 stops at the second stop with u
        // 0, which gives black.
        if (t > kStops[i].at) continue;
        const Stop& a = kStops[i - 1];
        const Stop& b = kStops[i];
        const float u = (t - a.at) / (b.at - a.at);
        return qRgb(static_cast<int>(a.r + (b.r - a.r) * u + 0.5f),
                    static_cast<int>(a.g + (b.g - a.g) * u + 0.5f),
                    static_cast<int>(a.b + (b.b - a.b) * u + 0.5f));
    }
    return qRgb(255, 255, 255);
}

QImage SpectrogramView_Image(const SpectrogramGrid& grid) {
    if (grid.columns <= 0 || grid.rows <= 0) return QImage();
    QImage image(grid.columns, grid.rows, QImage::Format_RGB32);
    // Levels are mapped onto 0 to 1 against the floor. With a floor of -90 dB, -45 dB maps to 0.5
    // and the floor itself maps to 0; the colour function clamps anything beyond the range.
    const float range = -grid.floor_db;
    for (int32_t row = 0; row < grid.rows; ++row) {
        // The rows are stored bottom up, so grid row 0 ends up on the image's last line and lower
        // frequencies sit at the bottom.
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(grid.rows - 1 - row));
        for (int32_t column = 0; column < grid.columns; ++column) {
            const float level = grid.Level(column, row);
            line[column] = SpectrogramView_Colour(range > 0.0f ? 1.0f + level / range : 0.0f);
        }
    }
    return image;
}

SpectrogramView::SpectrogramView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("spectrogramView"));
    setMinimumSize(200, 80);
    setMaximumHeight(80);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(QString::fromUtf8(UiText_Effect("Spectrum (log frequency, time left to right)")));
}

// A null buffer, an empty one, or a failed mono conversion all show an empty grid, which paints as
// black.
void SpectrogramView::ShowSound(const PcmBuffer* pcm) {
    std::vector<float> samples;
    if (pcm != nullptr && !pcm->data.empty() && Spectrogram_PcmMono(*pcm, &samples))
        ShowSamples(samples.data(), static_cast<int64_t>(samples.size()), pcm->samples_per_second);
    else
        ShowGrid(SpectrogramGrid{});
}

void SpectrogramView::ShowSamples(const float* samples, int64_t count, int32_t rate) {
    SpectrogramGrid grid;
    if (samples == nullptr || count <= 0 ||
        !Spectrogram_Compute(samples, count, rate, SpectrogramView_Settings(), &grid))
        grid = SpectrogramGrid{};
    ShowGrid(std::move(grid));
}

void SpectrogramView::ShowGrid(SpectrogramGrid grid) {
    // The grid is kept as well as the image, because paintEvent reads its rows and its frequency
    // range to place the guides.
    grid_ = std::move(grid);
    image_ = SpectrogramView_Image(grid_);
    update();
}

void SpectrogramView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, Qt::black);
    if (!image_.isNull()) painter.drawImage(area, image_);
    // With an empty grid, only black is painted and no guide lines are drawn.
    if (grid_.rows <= 0) return;
    // Guide lines at the decades, labelled at the left.
    struct Guide {
        double hz;
        const char* text;
    };
    for (const Guide guide :
         {Guide{100.0, "100 Hz"}, Guide{1000.0, "1 kHz"}, Guide{10000.0, "10 kHz"}}) {
        if (guide.hz < grid_.low_hz || guide.hz >= grid_.high_hz) continue;
        // The guide's position is its share of the log frequency range. From 40 Hz to 20 kHz, 1
        // kHz gives ln 25 / ln 500, about 0.518, which puts it about 41 pixels above the bottom in
        // an 80-pixel-high view.
        const double position =
            std::log(guide.hz / grid_.low_hz) / std::log(grid_.high_hz / grid_.low_hz);
        const int y = area.bottom() - static_cast<int>(position * area.height());
        painter.setPen(QColor(255, 255, 255, 70));
        painter.drawLine(area.left(), y, area.right(), y);
        painter.setPen(QColor(230, 230, 230));
        // Above its line, but never above the top edge.
        const int baseline = std::max(y - 2, area.top() + fontMetrics().ascent());
        painter.drawText(area.left() + 4, baseline, QString::fromLatin1(guide.text));
    }
}
