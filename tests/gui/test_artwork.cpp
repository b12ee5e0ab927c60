// The artwork: the generator run into a temporary folder draws exactly the committed PNGs,
// every one is compiled into the resources, and the bitmaps hold what the program draws from
// them in the cells it uses.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "tests/support/test_files.h"

static void InitResourcesForTest() {
    Q_INIT_RESOURCE(resources);
}

namespace {

const QString kResources = QStringLiteral(MURMEL_TEST_DATA_DIR "/../../resources");
const QString kGenerator = QStringLiteral(MURMEL_BIN_DIR "/make_artwork");

// Paths of the PNG files under `root`, relative to it.
std::set<QString> PngFiles(const QString& root) {
    std::set<QString> files;
    const QDir base(root);
    for (const char* folder : {"bitmaps", "icons"}) {
        QDirIterator it(root + "/" + folder, {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.insert(base.relativeFilePath(it.next()));
    }
    return files;
}

QImage Load(const QString& path) {
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

// Pure black cells are transparent in the bitmaps; counts the pixels that show.
int Visible(const QImage& image, int x, int y, int w, int h) {
    int count = 0;
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
            if ((image.pixel(column, row) & 0xFFFFFF) != 0) ++count;
    return count;
}

double Brightness(const QImage& image, int x, int y, int w, int h) {
    double sum = 0;
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
            sum += qGray(image.pixel(column, row));
    return sum / (w * h);
}

QImage Cut(const QImage& image, int x, int y, int w, int h) {
    return image.copy(x, y, w, h);
}

// How far the generator's pixels may stand from the committed ones: a few anti-aliased edge
// pixels of a rounding apart, no more.
constexpr int kEdgePixels = 8;
constexpr int kEdgeRounding = 48;

TEST(Artwork, GeneratorDrawsExactlyTheCommittedFiles) {
    testfiles::TempDir out;
    QProcess generator;
    generator.start(kGenerator, {QString::fromStdString(out.path())});
    ASSERT_TRUE(generator.waitForFinished(60000)) << "cannot run " << kGenerator.toStdString();
    ASSERT_EQ(generator.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();

    const std::set<QString> made = PngFiles(QString::fromStdString(out.path()));
    const std::set<QString> committed = PngFiles(kResources);
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made, committed);
    for (const QString& file : made) {
        SCOPED_TRACE(file.toStdString());
        const QImage fresh = Load(QString::fromStdString(out.path()) + "/" + file);
        const QImage kept = Load(kResources + "/" + file);
        ASSERT_EQ(fresh.size(), kept.size());
        // Qt's raster engine takes processor-specific paths for anti-aliased edges and
        // gradients, which may round a few edge pixels of the smooth application icon apart
        // from one machine to the next; a changed drawing changes far more pixels, or more.
        int differing = 0, far = 0;
        for (int y = 0; y < fresh.height(); ++y) {
            for (int x = 0; x < fresh.width(); ++x) {
                const QRgb a = fresh.pixel(x, y), b = kept.pixel(x, y);
                if (a == b) continue;
                ++differing;
                const int most =
                    std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                if (most > kEdgeRounding) ++far;
            }
        }
        EXPECT_LE(differing, kEdgePixels) << "regenerate with make_artwork (resources/README.md)";
        EXPECT_EQ(far, 0) << "regenerate with make_artwork (resources/README.md)";
    }
}

TEST(Artwork, EveryFileIsCompiledIntoTheResources) {
    InitResourcesForTest();
    for (const QString& file : PngFiles(kResources)) {
        SCOPED_TRACE(file.toStdString());
        const QImage compiled = Load(":/" + file);
        ASSERT_FALSE(compiled.isNull()) << "missing from resources.qrc";
        EXPECT_EQ(compiled, Load(kResources + "/" + file));
    }
    for (const char* name :
         {"ICON_FILE_DRIVE", "ICON_FILE_CLOSE", "ICON_FILE_FOLDER", "ICON_FILE_PCM",
          "ICON_FILE_QVV", "ICON_FILE_QVN", "ICON_ENABLE", "ICON_DISABLE"}) {
        const QImage icon(QStringLiteral(":/icons/%1.png").arg(name));
        EXPECT_EQ(icon.size(), QSize(16, 16)) << name;
        EXPECT_TRUE(icon.hasAlphaChannel()) << name;
    }
    EXPECT_EQ(QImage(":/icons/0.png").size(), QSize(256, 256));
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        EXPECT_EQ(
            QImage(QStringLiteral(":/icons/hicolor/%1x%1/apps/murmelnoise.png").arg(size)).size(),
            QSize(size, size));
    }
}

TEST(Artwork, GlyphSheetHasTheCellsTheViewDrawsFrom) {
    const QImage tenkey = Load(kResources + "/bitmaps/BMP_TENKEY.png");
    ASSERT_GE(tenkey.width(), 136);
    ASSERT_GE(tenkey.height(), 104);
    std::set<std::string> digits;
    for (int d = 0; d <= 10; ++d) { // 10: the minus sign
        SCOPED_TRACE(d);
        EXPECT_GT(Visible(tenkey, 8 * d, 96, 8, 8), 4);
        // Bright glyphs: the brightest pixel of the cell is near white.
        int brightest = 0;
        for (int y = 96; y < 104; ++y)
            for (int x = 8 * d; x < 8 * d + 8; ++x)
                brightest = std::max(brightest, qGray(tenkey.pixel(x, y)));
        EXPECT_GT(brightest, 200);
        const QImage cell = Cut(tenkey, 8 * d, 96, 8, 8);
        digits.insert(std::string(reinterpret_cast<const char*>(cell.constBits()),
                                  size_t(cell.sizeInBytes())));
    }
    EXPECT_EQ(digits.size(), 11u);                  // all different
    EXPECT_GT(Visible(tenkey, 112, 96, 24, 8), 30); // "FPS:"
    EXPECT_EQ(Visible(tenkey, 88, 96, 24, 8), 0);   // nothing between the minus and the label
}

TEST(Artwork, ScrollBitmapsHaveThreeLooksAndOpaqueBarCells) {
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        const QImage bar = Load(
            kResources + (vertical ? "/bitmaps/BMP_SCROLL_V.png" : "/bitmaps/BMP_SCROLL_H.png"));
        ASSERT_EQ(bar.size(), vertical ? QSize(64, 200) : QSize(200, 64));
        // Arrows, track and thumbs cover every pixel of their cells (black would let stale
        // pixels show through).
        for (int look = 0; look < 3; ++look) {
            EXPECT_EQ(Visible(bar, 0, 16 * look, 16, 16), 256);
            EXPECT_EQ(Visible(bar, 16, 16 * look, 16, 16), 256);
        }
        if (vertical) {
            for (int x : {0, 16, 32})
                EXPECT_EQ(Visible(bar, x, 48, 16, 128), 16 * 128);
        } else {
            for (int y : {0, 16, 32})
                EXPECT_EQ(Visible(bar, 48, y, 128, 16), 16 * 128);
        }
        // Look 0 is a plain button (both arrows alike); looks 1 and 2 carry triangles
        // pointing opposite ways; look 2 is lighter.
        EXPECT_EQ(Cut(bar, 0, 0, 16, 16), Cut(bar, 16, 0, 16, 16));
        EXPECT_NE(Cut(bar, 0, 16, 16, 16), Cut(bar, 16, 16, 16, 16));
        EXPECT_NE(Cut(bar, 0, 16, 16, 16), Cut(bar, 0, 0, 16, 16));
        EXPECT_NE(Cut(bar, 0, 32, 16, 16), Cut(bar, 16, 32, 16, 16));
        EXPECT_GT(Brightness(bar, 0, 32, 16, 16), Brightness(bar, 0, 16, 16, 16));
    }
}

} // namespace
