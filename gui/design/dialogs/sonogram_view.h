// The Design Noise dialog's spectrogram: the built sound's spectrum over time on a
// log-frequency axis (engine/analysis/frequency_analysis.h computes it), with guide lines at 100
// Hz, 1 kHz and 10 kHz. The image is made by SpectrogramView_Image, which needs no window, and the
// widget only paints it scaled. Interface thread.
#pragma once

#include <QImage>
#include <QWidget>

#include "engine/analysis/frequency_analysis.h"

struct PcmBuffer;

// One pixel per cell: time from left to right, the lowest row at the bottom; levels from the
// grid's floor (black) to 0 dB (white) through blue, purple, orange and yellow.
QImage SpectrogramView_Image(const SpectrogramGrid& grid);
// The colour of a level `fraction` of the way from the floor (0) to 0 dB (1).
QRgb SpectrogramView_Colour(float fraction);
// The analysis the view draws: about one column per pixel of its usual width, rows from 40 Hz.
SpectrogramSettings SpectrogramView_Settings();

class SpectrogramView : public QWidget {
  public:
    explicit SpectrogramView(QWidget* parent);

    // Analyses the sound (null, empty or unreadable: nothing is drawn) and repaints.
    void ShowSound(const PcmBuffer* pcm);
    // The same for mono float samples at `rate` Hz (none: nothing is drawn).
    void ShowSamples(const float* samples, int64_t count, int32_t rate);
    // A grid analysed elsewhere (another thread may compute it with SpectrogramView_Settings).
    void ShowGrid(SpectrogramGrid grid);
    const SpectrogramGrid& grid() const { return grid_; }
    const QImage& image() const { return image_; }

    QSize sizeHint() const override { return QSize(320, 80); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    SpectrogramGrid grid_;
    QImage image_;
};
