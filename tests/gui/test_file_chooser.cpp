// The file chooser: listing, preview, double-click, Ok, Cancel, "Fold" and the release timer,
// on temporary folders, with the sound stream on the test back-end (what plays is read back
// from the mixer's output).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/output/sound_stream.h"
#include "engine/shell/app_config.h"
#include "engine/shell/ui_text_table.h"
#include "engine/sources/chooser/chooser_listing.h"
#include "engine/sources/pcm_buffer.h"
#include "gui/shell/message_dialog.h"
#include "gui/sources/chooser/file_chooser.h"
#include "gui/sources/chooser/file_chooser_dialog.h"
#include "tests/support/stream_capture.h"
#include "tests/support/stream_test_backend.h"
#include "tests/support/test_files.h"

namespace {

// Returns the first child of type T whose "controlId" property equals `id`, or nullptr when none
// does; a widget without the property reads as 0, because an invalid QVariant converts to 0.
template <typename T> T* Control(QWidget* dialog, int id) {
    for (T* widget : dialog->findChildren<T*>())
        if (widget->property("controlId").toInt() == id) return widget;
    return nullptr;
}

// One list row as the tests compare it: the shown text and the kind stored under kKindRole. The
// defaulted == lets whole vectors be compared with EXPECT_EQ.
struct Shown {
    std::string name;
    int kind;
    bool operator==(const Shown&) const = default;
};

// Rows are copied in the list's own order, so a comparison against a vector also checks the sort
// order.
std::vector<Shown> Entries(QListWidget* list) {
    std::vector<Shown> entries;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        entries.push_back(Shown{.name = item->text().toStdString(),
                                .kind = item->data(FileChooserDialog::kKindRole).toInt()});
    }
    return entries;
}

// Matches on the raw bytes stored under kNameRole rather than on the shown text, so a name that is
// not UTF-8 can still be found; the first match wins.
QListWidgetItem* FindEntry(QListWidget* list, const std::string& bytes) {
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        if (item->data(FileChooserDialog::kNameRole).toByteArray().toStdString() == bytes)
            return item;
    }
    return nullptr;
}

// As the window system delivers it: a click, then a press that is a double-click.
void DoubleClick(QListWidget* list, QListWidgetItem* item) {
    // A failed ASSERT here returns from this helper only; the calling test keeps running with the
    // failure recorded.
    ASSERT_NE(item, nullptr);
    // Scrolling first keeps the item's rectangle inside the viewport; otherwise a click at its
    // centre could land outside the list and hit nothing.
    list->scrollToItem(item);
    const QPoint centre = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

// Stereo, 16 bits, 44100 Hz output for every test.
constexpr int32_t kChannels = 2;

// What plays: the samples of the next `frames` frames with the mixer's alternating offset
// taken out; all zero when nothing plays.
bool Sounds(int32_t frames) {
    // The counter is read before Fill16 produces the frames, and WithoutOffset16 uses it to take
    // the alternating offset out of those same stereo samples.
    const uint8_t counter = VoiceMixer_TestFrameCounter(16);
    const std::vector<int32_t> samples = WithoutOffset16(Fill16(frames), kChannels, counter);
    return std::any_of(samples.begin(), samples.end(), [](int32_t v) { return v != 0; });
}

class FileChooserTest : public ::testing::Test {
  protected:
    // Each test gets its own small-files folder, so a fold.trg trigger made in one test cannot
    // tick "Fold" in another. English texts are forced so labels such as "== Select File =="
    // match.
    void SetUp() override {
        SmallFiles_SetFolder(data_.path().c_str());
        UiText_SetJapaneseMode(false);
        ASSERT_TRUE(OpenTestStream(kChannels, 44100, 16));
    }
    // The stream is released before the test back-end is switched off, so nothing is left open on
    // it.
    void TearDown() override {
        SoundStream_Release();
        SoundStream_UseTestBackend(false);
    }

    // A WAV of `frames` frames of a loud saw tooth.
    bool WriteWav(const std::string& path, int32_t channels, int32_t rate, int32_t bits,
                  int32_t frames) {
        PcmBuffer pcm;
        if (!PcmBuffer_CreateSilent(&pcm, channels, rate, bits, frames)) return false;
        for (size_t i = 0; i < pcm.data.size(); ++i)
            pcm.data[i] = static_cast<uint8_t>(i * 37 + 11);
        return PcmBuffer_WriteWav(path.c_str(), &pcm, "test");
    }

    // Opens a dialog on `folder` (not through exec: the test drives it directly).
    void OpenOn(const std::string& folder, ChooserKinds kinds) {
        // The folder is copied into path_, truncated to kPathMax if needed. The request points at
        // path_, so the dialog's answer is read back from there.
        std::snprintf(path_, sizeof path_, "%s", folder.c_str());
        request_.kinds = kinds;
        request_.path = path_;
        // Open is called again for each case in some tests; every call starts from the folder and
        // kinds given here.
        dialog_.Open(&request_);
    }

    // Each control is found by its "controlId" property through Control, so these helpers return
    // nullptr if a control with that id is missing.
    QListWidget* List() { return Control<QListWidget>(&dialog_, 1084); }
    QLineEdit* FolderEdit() { return Control<QLineEdit>(&dialog_, 1085); }
    QLabel* Panel() { return Control<QLabel>(&dialog_, 1086); }
    QCheckBox* Fold() { return Control<QCheckBox>(&dialog_, 1168); }
    QPushButton* Ok() { return Control<QPushButton>(&dialog_, 1); }
    QPushButton* Cancel() { return Control<QPushButton>(&dialog_, 2); }

    void Select(const std::string& name) {
        QListWidgetItem* item = FindEntry(List(), name);
        ASSERT_NE(item, nullptr) << name;
        // Making the item current selects it in the single-selection list, which drives the same
        // selection handling as a click: panel, Ok state and preview.
        List()->setCurrentItem(item);
    }

    // data_ is created for every test but only the trigger file is written into it.
    testfiles::TempDir data_;  // the small-files folder (fold.trg)
    testfiles::TempDir files_; // the folder the dialog shows
    // The buffer whose address goes into request_.path. Tests compare it with the folder to tell
    // "nothing chosen" from a chosen file.
    char path_[kPathMax] = {};
    ChooserRequest request_;
    // The dialog has no parent widget, and it lives as long as the fixture.
    FileChooserDialog dialog_{nullptr};
};

TEST_F(FileChooserTest, OpeningRelabelsAndShowsTheFolder) {
    OpenOn(files_.path(), ChooserKinds::kWav);
    EXPECT_TRUE(dialog_.isVisible());
    // The frameless flag is checked as a bit inside windowFlags, not as the whole value.
    EXPECT_TRUE(dialog_.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(Control<QLabel>(&dialog_, 1083)->text(), QString("== Select File =="));
    EXPECT_EQ(FolderEdit()->text().toStdString(), files_.path());
    EXPECT_TRUE(FolderEdit()->isReadOnly());
    // Ok starts disabled because nothing is selected yet.
    EXPECT_FALSE(Ok()->isEnabled());
    EXPECT_TRUE(Ok()->isDefault());
    EXPECT_FALSE(Fold()->isChecked());
    EXPECT_EQ(List()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(List()->iconSize(), QSize(16, 16));
}

TEST_F(FileChooserTest, FoldIsTickedWhenTheTriggerExists) {
    // With the trigger file in the small-files folder, opening the dialog ticks "Fold" without any
    // user action.
    ASSERT_TRUE(CreateTrigger("fold.trg"));
    OpenOn(files_.path(), ChooserKinds::kWav);
    EXPECT_TRUE(Fold()->isChecked());
}

TEST_F(FileChooserTest, ListsDotDotFoldersAndTheRequestedKinds) {
    ASSERT_TRUE(WriteWav(files_.File("A.WAV"), 1, 22050, 8, 100));
    ASSERT_TRUE(testfiles::WriteFile(files_.File("b.qvnoise"), {1, 2, 3}));
    ASSERT_TRUE(testfiles::WriteFile(files_.File("c.QvVoice"), {1, 2, 3}));
    ASSERT_TRUE(testfiles::WriteFile(files_.File(".hidden.wav"), {1}));
    ASSERT_TRUE(testfiles::WriteFile(files_.File("notes.txt"), {1}));
    ASSERT_TRUE(testfiles::WriteFile(files_.File("wav"), {1}));
    ASSERT_EQ(mkdir(files_.File("sub").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(files_.File("folder.wav").c_str(), 0700), 0);
    ASSERT_EQ(symlink(files_.File("sub").c_str(), files_.File("link").c_str()), 0);
    ASSERT_EQ(symlink(files_.File("A.WAV").c_str(), files_.File("link.wav").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent/x.wav", files_.File("broken.wav").c_str()), 0);
    ASSERT_EQ(mkfifo(files_.File("pipe.wav").c_str(), 0600), 0);

    // "folder.wav" is a folder despite its extension, and "link" is a symlink to a folder; both
    // are listed as folders. notes.txt, "wav", broken.wav and pipe.wav appear in no case.
    const std::vector<Shown> folders = {{.name = "sub", .kind = CHOOSER_FOLDER},
                                        {.name = "folder.wav", .kind = CHOOSER_FOLDER},
                                        {.name = "link", .kind = CHOOSER_FOLDER}};
    const struct {
        ChooserKinds kinds;
        std::vector<Shown> files;
    } cases[] = {
        {ChooserKinds::kWav,
         {{"A.WAV", CHOOSER_WAV}, {".hidden.wav", CHOOSER_WAV}, {"link.wav", CHOOSER_WAV}}},
        {ChooserKinds::kVoice, {{"c.QvVoice", CHOOSER_VOICE}}},
        {ChooserKinds::kDesign, {{"b.qvnoise", CHOOSER_DESIGN}}},
        {kChooserKindsAll,
         {{"A.WAV", CHOOSER_WAV},
          {".hidden.wav", CHOOSER_WAV},
          {"link.wav", CHOOSER_WAV},
          {"c.QvVoice", CHOOSER_VOICE},
          {"b.qvnoise", CHOOSER_DESIGN}}},
    };
    for (const auto& c : cases) {
        // Failures inside the loop are tagged with the numeric kinds value of the case.
        SCOPED_TRACE(static_cast<int>(c.kinds));
        OpenOn(files_.path(), c.kinds);
        std::vector<Shown> shown = Entries(List());
        ASSERT_FALSE(shown.empty());
        // Only ".." has a fixed place, at the top. The remaining rows are sorted on both sides, so
        // this test checks membership, not order.
        EXPECT_EQ(shown.front(), (Shown{.name = "..", .kind = CHOOSER_UP}));
        // Each entry once (the order is the subject of ListsByNameWithoutRegardToCase).
        std::vector<Shown> expected = folders;
        expected.insert(expected.end(), c.files.begin(), c.files.end());
        shown.erase(shown.begin());
        const auto by_name = [](const Shown& a, const Shown& b) { return a.name < b.name; };
        std::sort(shown.begin(), shown.end(), by_name);
        std::sort(expected.begin(), expected.end(), by_name);
        EXPECT_EQ(shown, expected);
    }
}

// Folders and files together in name order, without regard to case (names that differ only
// in case in byte order); FLAC and Ogg Vorbis files are listed as sound files.
TEST_F(FileChooserTest, ListsByNameWithoutRegardToCase) {
    // x.mp3 and Zz.qvnoise are written but left out of the expected list for kWav; .flac, .OGG and
    // .oga count as sound files.
    for (const char* name : {"b.wav", "A.wav", "a.wav", "C.flac", "beta.OGG", "d.oga", "x.mp3",
                             "Zz.qvnoise", "_first.wav", "10.wav", "9.wav"})
        ASSERT_TRUE(testfiles::WriteFile(files_.File(name), {1}));
    for (const char* name : {"Zeta", "alpha", "Beta2"})
        ASSERT_EQ(mkdir(files_.File(name).c_str(), 0700), 0);
    // "10.wav" comes before "9.wav" because names compare character by character. "_first" sorts
    // before letters, as "_" does against lower-case letters. "beta.OGG" comes before "Beta2"
    // because "." is below "2".
    const std::vector<Shown> expected = {
        {.name = "..", .kind = CHOOSER_UP},        {.name = "10.wav", .kind = CHOOSER_WAV},
        {.name = "9.wav", .kind = CHOOSER_WAV},    {.name = "_first.wav", .kind = CHOOSER_WAV},
        {.name = "A.wav", .kind = CHOOSER_WAV},    {.name = "a.wav", .kind = CHOOSER_WAV},
        {.name = "alpha", .kind = CHOOSER_FOLDER}, {.name = "b.wav", .kind = CHOOSER_WAV},
        {.name = "beta.OGG", .kind = CHOOSER_WAV}, {.name = "Beta2", .kind = CHOOSER_FOLDER},
        {.name = "C.flac", .kind = CHOOSER_WAV},   {.name = "d.oga", .kind = CHOOSER_WAV},
        {.name = "Zeta", .kind = CHOOSER_FOLDER},
    };
    OpenOn(files_.path(), ChooserKinds::kWav);
    EXPECT_EQ(Entries(List()), expected);
    std::vector<ChooserEntry> entries;
    // The listing function returns entries without "..", hence the offset of one when comparing
    // with the dialog's rows.
    ASSERT_TRUE(ChooserFolder_List(files_.path(), ChooserKinds::kWav, &entries));
    ASSERT_EQ(entries.size() + 1, expected.size());
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].name, expected[i + 1].name);
}

TEST_F(FileChooserTest, AFolderThatCannotBeReadListsOnlyDotDot) {
    const std::string locked = files_.File("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0700), 0);
    ASSERT_TRUE(WriteWav(locked + "/x.wav", 1, 22050, 8, 100));
    // The parent must be passable by others so the nobody process can reach "locked".
    ASSERT_EQ(chmod(files_.path().c_str(), 0755), 0);
    // 0311 gives the owner write and search and everyone else search only; no one has read, so the
    // folder's names cannot be listed.
    ASSERT_EQ(chmod(locked.c_str(), 0311), 0);
    // The listing refuses the folder (checked as nobody when the tests run as root, who may
    // read every folder) ...
    const int listed = testfiles::RunAsNobody([&]() {
        std::vector<ChooserEntry> entries;
        const bool read = ChooserFolder_List(locked, ChooserKinds::kWav, &entries);
        // Encodes the outcome: 1 when read, 0 when refused with nothing listed, 2 when refused but
        // with entries left behind.
        return read ? 1 : (entries.empty() ? 0 : 2);
    });
    EXPECT_EQ(listed, 0);
    // ... and the dialog then shows only "..". Without permissions to test with, as root,
    // the dialog lists the file instead, so this half runs for ordinary users only.
    if (geteuid() != 0) {
        OpenOn(locked, ChooserKinds::kWav);
        EXPECT_EQ(Entries(List()), (std::vector<Shown>{{"..", CHOOSER_UP}}));
        EXPECT_EQ(FolderEdit()->text().toStdString(), locked);
    }
    // Read permission is given back so the temporary tree can be listed again afterwards.
    chmod(locked.c_str(), 0700);
}

TEST_F(FileChooserTest, APathThatIsNoFolderShowsTheDrives) {
    ASSERT_TRUE(testfiles::WriteFile(files_.File("plain.wav"), {1}));
    // A missing path, a plain file and an empty string each fall back to the drive list.
    for (const std::string& path :
         {files_.File("missing"), files_.File("plain.wav"), std::string()}) {
        SCOPED_TRACE(path);
        OpenOn(path, ChooserKinds::kWav);
        EXPECT_TRUE(FolderEdit()->text().isEmpty());
        const std::vector<Shown> shown = Entries(List());
        ASSERT_FALSE(shown.empty());
        // "/" is always the first drive; the rest depend on the machine, so only their kind is
        // checked.
        EXPECT_EQ(shown.front(), (Shown{.name = "/", .kind = CHOOSER_DRIVE}));
        for (const Shown& entry : shown)
            EXPECT_EQ(entry.kind, CHOOSER_DRIVE) << entry.name;
        // A drive entry opens its folder.
        DoubleClick(List(), List()->item(0));
        // Double-clicking the first drive opens the root folder and shows it in the folder field.
        EXPECT_EQ(FolderEdit()->text(), QString("/"));
    }
}

// Answers yes only for these six paths; ChooserDrives_FromMounts receives it as its folder check.
bool KnownFolder(const std::string& path) {
    static const std::set<std::string> folders = {"/home/anna", "/mnt/data",         "/mnt/my disk",
                                                  "/boot/efi",  "/media/anna/STICK", "/tank"};
    return folders.count(path) != 0;
}

TEST(ChooserDrives, RootHomeAndLocalVolumesFromTheMountsTable) {
    // The table mixes kept and dropped lines: pseudo file systems, network mounts, a squashfs, a
    // file bind-mount, a duplicate /mnt/data and a line with too few fields.
    const std::string mounts = "/dev/sda2 / ext4 rw,relatime 0 0\n"
                               "proc /proc proc rw 0 0\n"
                               "sysfs /sys sysfs rw 0 0\n"
                               "tmpfs /run tmpfs rw 0 0\n"
                               "/dev/sda1 /boot/efi vfat rw 0 0\n"
                               "/dev/sdb1 /mnt/data ext4 rw 0 0\n"
                               "server:/export /mnt/nfs nfs4 rw 0 0\n"
                               "//host/share /mnt/smb cifs rw 0 0\n"
                               "anna@host: /mnt/ssh fuse.sshfs rw 0 0\n"
                               "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
                               "/dev/sda2 /etc/hosts ext4 rw 0 0\n"
                               "/dev/sdc1 /mnt/my\\040disk ext4 rw 0 0\n"
                               "/dev/sdb1 /mnt/data ext4 rw 0 0\n"
                               "/dev/sda2 /home/anna ext4 rw 0 0\n"
                               "/dev/sdd1 /media/anna/STICK fuseblk rw 0 0\n"
                               "tank /tank zfs rw 0 0\n"
                               "broken line\n";
    // The result is the root, then the home folder given with a trailing slash and returned
    // without it, then the kept mount points in table order. /mnt/data appears once, and the \040
    // in the table becomes a space.
    EXPECT_EQ(ChooserDrives_FromMounts(mounts, "/home/anna/", KnownFolder),
              (std::vector<std::string>{"/", "/home/anna", "/boot/efi", "/mnt/data", "/mnt/my disk",
                                        "/media/anna/STICK", "/tank"}));
    // No home folder, no mounts table: the root alone.
    EXPECT_EQ(ChooserDrives_FromMounts("", "", KnownFolder), (std::vector<std::string>{"/"}));
}

TEST(ChooserFolder, ParentAndRoot) {
    // Trailing and doubled separators are ignored. The parent of "/" is "/" itself, and "//" also
    // counts as the root.
    const struct {
        const char* folder;
        const char* parent;
        bool root;
    } cases[] = {
        {.folder = "/a/b", .parent = "/a", .root = false},
        {.folder = "/a/b/", .parent = "/a", .root = false},
        {.folder = "/a//b", .parent = "/a", .root = false},
        {.folder = "/a", .parent = "/", .root = false},
        {.folder = "/", .parent = "/", .root = true},
        {.folder = "//", .parent = "/", .root = true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooserFolder_Parent(c.folder), c.parent) << c.folder;
        EXPECT_EQ(ChooserFolder_IsRoot(c.folder), c.root) << c.folder;
    }
}

TEST_F(FileChooserTest, DotDotGoesUpAndFromTheRootToTheDrives) {
    const std::string sub = files_.File("sub");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    OpenOn(sub, ChooserKinds::kWav);
    // ".." in a subfolder opens the folder above it; both the folder field and Folder() must
    // agree.
    DoubleClick(List(), FindEntry(List(), ".."));
    EXPECT_EQ(FolderEdit()->text().toStdString(), files_.path());
    EXPECT_EQ(dialog_.Folder(), files_.path());

    // Into a folder and back.
    DoubleClick(List(), FindEntry(List(), "sub"));
    EXPECT_EQ(dialog_.Folder(), sub);

    // From the root, a folder is joined with a single separator; ".." leads to the drives.
    OpenOn("/", ChooserKinds::kWav);
    // Relies on the machine having /tmp at the root.
    QListWidgetItem* tmp = FindEntry(List(), "tmp");
    ASSERT_NE(tmp, nullptr);
    DoubleClick(List(), tmp);
    // Joined as "/tmp", not "//tmp": the root's own separator is not doubled.
    EXPECT_EQ(dialog_.Folder(), "/tmp");
    OpenOn("/", ChooserKinds::kWav);
    DoubleClick(List(), FindEntry(List(), ".."));
    // Going up from the root leaves the folder field empty and lists drives instead.
    EXPECT_TRUE(FolderEdit()->text().isEmpty());
    EXPECT_EQ(Entries(List()).front(), (Shown{.name = "/", .kind = CHOOSER_DRIVE}));
}

TEST_F(FileChooserTest, PanelTellsWhatTheFileIs) {
    // 88200 frames at 44100 Hz gives "2.00 sec"; 11025 frames at 22050 Hz gives "0.50 sec".
    ASSERT_TRUE(WriteWav(files_.File("stereo.wav"), 2, 44100, 16, 88200));
    ASSERT_TRUE(WriteWav(files_.File("mono.wav"), 1, 22050, 8, 11025));
    std::vector<uint8_t> bytes;
    for (const char* name : {"qvnoise_half_second", "qvnoise_newer", "qvnoise_truncated"}) {
        ASSERT_TRUE(testfiles::ReadFile(std::string(MURMEL_TEST_DATA_DIR) + "/" + name + ".qvnoise",
                                        &bytes));
        ASSERT_TRUE(testfiles::WriteFile(files_.File(std::string(name) + ".qvnoise"), bytes));
    }
    // Only the RIFF tag and one byte, too short to be a WAV file, so it must be rejected.
    ASSERT_TRUE(testfiles::WriteFile(files_.File("garbage.wav"), {'R', 'I', 'F', 'F', 0}));

    const struct {
        const char* name;
        const char* panel;
        bool ok;
        bool sounds;
    } cases[] = {
        {.name = "stereo.wav",
         .panel = "stereo.wav\n stereo\n 44100 Hz\n 16 bps\n 2.00 sec",
         .ok = true,
         .sounds = true},
        {.name = "mono.wav",
         .panel = "mono.wav\n mono\n 22050 Hz\n 8 bps\n 0.50 sec",
         .ok = true,
         .sounds = true},
        {.name = "qvnoise_newer.qvnoise", .panel = "new format", .ok = false, .sounds = false},
        {.name = "qvnoise_half_second.qvnoise",
         .panel = "qvnoise_half_second.qvnoise\n0.50 sec",
         .ok = true,
         .sounds = false},
        // "error" with its cause below.
        {.name = "qvnoise_truncated.qvnoise",
         .panel = "error\nnot a design file, or damaged",
         .ok = false,
         .sounds = false},
        {.name = "garbage.wav",
         .panel = "error\nnot a PCM WAV file of 1 or 2 channels, 8 or 16 bits and 1000 Hz or more",
         .ok = false,
         .sounds = false},
    };
    // All kinds are requested so the WAV and design files appear in one list.
    OpenOn(files_.path(), kChooserKindsAll);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.name);
        // Each panel line after the first starts with a space for WAV files; a design that cannot
        // be read shows "error" and its cause on the next line.
        EXPECT_EQ(Panel()->text().toStdString(), c.panel);
        EXPECT_EQ(Ok()->isEnabled(), c.ok);
        // A file that could not be read leaves nothing playing (the one before stopped).
        if (!c.ok) {
            // 441 frames is 10 ms at 44100 Hz. Silence here also proves that the previous case's
            // preview was stopped.
            EXPECT_FALSE(Sounds(441));
        }
        if (c.sounds) {
            EXPECT_TRUE(Sounds(441));
        }
    }
}

TEST_F(FileChooserTest, ANameThatIsNoUtf8IsListedPreviewedAndChosen) {
    // Bytes 0xFF and 0xFE cannot start a UTF-8 sequence, so the name is not valid UTF-8.
    const std::string name = "\xff\xfe-take.wav";
    ASSERT_TRUE(WriteWav(files_.File(name), 1, 44100, 16, 4410));
    OpenOn(files_.path(), ChooserKinds::kWav);
    QListWidgetItem* item = FindEntry(List(), name);
    ASSERT_NE(item, nullptr);
    // Only the readable tail of the shown text is checked; how the first two bytes are shown is
    // left open.
    EXPECT_TRUE(item->text().endsWith("-take.wav"));
    Select(name);
    EXPECT_TRUE(Ok()->isEnabled());
    EXPECT_TRUE(Sounds(441));
    Ok()->click();
    EXPECT_EQ(dialog_.result(), 1);
    // The returned path keeps the file's original bytes, not the shown text.
    EXPECT_EQ(std::string(path_), files_.File(name));
}

TEST_F(FileChooserTest, EmptySpaceLeavesThePreviewPlayingAndDisablesOk) {
    ASSERT_TRUE(WriteWav(files_.File("long.wav"), 2, 44100, 16, 44100));
    OpenOn(files_.path(), ChooserKinds::kWav);
    Select("long.wav");
    ASSERT_TRUE(Ok()->isEnabled());
    ASSERT_FALSE(Panel()->text().isEmpty());

    const QRect last = List()->visualItemRect(List()->item(List()->count() - 1));
    // A point 20 pixels below the last row. The ASSERT confirms nothing is there before clicking.
    const QPoint empty(last.left() + 4, last.bottom() + 20);
    ASSERT_EQ(List()->itemAt(empty), nullptr);
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, empty);
    EXPECT_TRUE(List()->selectedItems().isEmpty());
    EXPECT_FALSE(Ok()->isEnabled());
    EXPECT_TRUE(Panel()->text().isEmpty());
    // Clearing the selection blanks the panel and disables Ok but lets the preview go on.
    EXPECT_TRUE(Sounds(441));
}

TEST_F(FileChooserTest, ANewSelectionStopsThePreviewAtOnce) {
    ASSERT_TRUE(WriteWav(files_.File("long.wav"), 2, 44100, 16, 44100));
    ASSERT_EQ(mkdir(files_.File("sub").c_str(), 0700), 0);
    OpenOn(files_.path(), ChooserKinds::kWav);
    Select("long.wav");
    ASSERT_TRUE(Sounds(441));
    // Selecting a folder stops the sound before the next 10 ms is filled.
    Select("sub");
    EXPECT_FALSE(Ok()->isEnabled());
    EXPECT_FALSE(Sounds(441));
}

TEST_F(FileChooserTest, TheTimerReleasesALoopingPreview) {
    ASSERT_TRUE(WriteWav(files_.File("short.wav"), 1, 44100, 16, 100));
    ASSERT_TRUE(CreateTrigger("fold.trg")); // a loop is released even with "Fold" ticked
    OpenOn(files_.path(), ChooserKinds::kWav);
    Select("short.wav");
    QTimer* timer = dialog_.ReleaseTimer();
    ASSERT_TRUE(timer->isActive());
    // The release timer is started with a 500 ms interval.
    EXPECT_EQ(timer->interval(), 500);
    // Loops past its 100 frames for as long as it is not released.
    EXPECT_TRUE(Sounds(8820));
    EXPECT_TRUE(Sounds(441));

    // Waits up to 10 s while the event loop runs, so the timer can fire and stop.
    EXPECT_TRUE(QTest::qWaitFor([timer] { return !timer->isActive(); }, 10000));
    // Released: it sounds through its 100 ms release, then nothing.
    EXPECT_TRUE(Sounds(441));
    // Drains 4410 frames, the 100 ms release; its result is not checked.
    Sounds(4410);
    EXPECT_FALSE(Sounds(441));
}

TEST_F(FileChooserTest, WithFoldALongWavIsNotReleased) {
    // 22050 frames at 44100 Hz, half a second long.
    ASSERT_TRUE(WriteWav(files_.File("long.wav"), 1, 44100, 16, 22050));
    const struct {
        bool fold;
        bool timer;
    } cases[] = {{.fold = false, .timer = true}, {.fold = true, .timer = false}};
    OpenOn(files_.path(), ChooserKinds::kWav);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fold);
        Fold()->setChecked(c.fold);
        // Clearing first means Select causes a new selection change even though the same item was
        // selected in the previous case.
        List()->clearSelection();
        Select("long.wav");
        EXPECT_EQ(dialog_.ReleaseTimer()->isActive(), c.timer);
    }
}

TEST_F(FileChooserTest, OkChoosesFilesOnlyAndStoresFold) {
    ASSERT_TRUE(WriteWav(files_.File("a.wav"), 1, 22050, 16, 2205));
    ASSERT_EQ(mkdir(files_.File("sub").c_str(), 0700), 0);
    OpenOn(files_.path(), ChooserKinds::kWav);
    // Ok on ".." or on a folder must leave the dialog open.
    for (const char* name : {"..", "sub"}) {
        Select(name);
        Ok()->click();
        EXPECT_TRUE(dialog_.isVisible()) << name;
    }
    // Even when enabled by hand, Ok with a folder selected does nothing.
    Ok()->setEnabled(true);
    Ok()->click();
    EXPECT_TRUE(dialog_.isVisible());
    // path_ still holds the folder, so nothing was returned.
    EXPECT_EQ(std::string(path_), files_.path());

    Select("a.wav");
    Fold()->setChecked(true);
    Ok()->click();
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(dialog_.result(), 1);
    EXPECT_EQ(std::string(path_), files_.File("a.wav"));
    // Ok with "Fold" ticked writes the trigger file, which the next Open reads.
    EXPECT_TRUE(TriggerExists("fold.trg"));
    // The preview of a.wav was playing; the closed dialog leaves the output silent.
    EXPECT_FALSE(Sounds(441)); // closing stops the preview at once

    // Ok without the tick deletes the trigger.
    OpenOn(files_.path(), ChooserKinds::kWav);
    EXPECT_TRUE(Fold()->isChecked());
    Select("a.wav");
    Fold()->setChecked(false);
    Ok()->click();
    EXPECT_EQ(dialog_.result(), 1);
    EXPECT_FALSE(TriggerExists("fold.trg"));
}

TEST_F(FileChooserTest, CancelLeavesPathAndFoldAsTheyWere) {
    ASSERT_TRUE(WriteWav(files_.File("a.wav"), 1, 44100, 16, 44100));
    OpenOn(files_.path(), ChooserKinds::kWav);
    Select("a.wav");
    Fold()->setChecked(true);
    ASSERT_TRUE(Sounds(441));
    Cancel()->click();
    EXPECT_FALSE(dialog_.isVisible());
    // Cancel gives result 0 and leaves path_ and the trigger untouched, although "Fold" was
    // ticked.
    EXPECT_EQ(dialog_.result(), 0);
    EXPECT_EQ(std::string(path_), files_.path());
    EXPECT_FALSE(TriggerExists("fold.trg"));
    EXPECT_FALSE(Sounds(441));
}

TEST_F(FileChooserTest, OkStaysWhenThePathWouldBeTooLong) {
    // Folder and name together make 261 characters: no path can be returned.
    std::string folder = files_.path();
    for (int depth = 0; depth < 2; ++depth) {
        folder += "/" + std::string(100, 'd');
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    }
    // With a 20-character temporary path, the folder has 222 characters and the name 34 "n"s plus
    // ".wav", which is 38. That gives 222 + 1 + 38 = 261.
    const std::string name = std::string(260 - folder.size() - 4, 'n') + ".wav";
    ASSERT_EQ(folder.size() + 1 + name.size(), 261u);
    ASSERT_TRUE(WriteWav(folder + "/" + name, 1, 22050, 8, 100));
    OpenOn(folder, ChooserKinds::kWav);
    Select(name);
    // Ok stays enabled; the refusal only happens when it is clicked.
    EXPECT_TRUE(Ok()->isEnabled());
    Ok()->click();
    EXPECT_TRUE(dialog_.isVisible());
    // path_ still holds the folder because the full path was not written back.
    EXPECT_EQ(std::string(path_), folder);
}

// A function-local static, so the captureless handler below can reach it; each test clears it
// before use.
std::vector<std::string>& ShownMessages() {
    static std::vector<std::string> messages;
    return messages;
}

// Keeps only the message text; the parent widget and the third argument are ignored.
void RecordShown(QWidget*, const char* text, const char*) {
    ShownMessages().push_back(text);
}

// Returns the raw name bytes of the first selected row, or an empty string when nothing is
// selected.
std::string SelectedName(QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty()
               ? std::string()
               : selected.first()->data(FileChooserDialog::kNameRole).toByteArray().toStdString();
}

// A folder of 50 files, reached, heard and opened from the keyboard alone: Down from the start
// selects the first entry after "..", Return, keypad Enter and Right open folders, Left and
// Backspace go up to the folder they came from, Return chooses a file or says why it cannot.
TEST_F(FileChooserTest, TheKeyboardReachesHearsAndOpensEveryFile) {
    const std::string sub = files_.File("sounds");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    for (int i = 0; i < 50; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%02d.wav", i);
        ASSERT_TRUE(WriteWav(sub + name, 2, 44100, 16, 4410));
    }
    // "broken.wav" sorts before "sounds", so it is the first entry after "..".
    ASSERT_TRUE(testfiles::WriteFile(files_.File("broken.wav"), {'R', 'I', 'F', 'F', 1}));
    // The handler replaces the real message box, so Return on a broken file records its text
    // instead of blocking the test.
    ShowMessage_SetHandlerForTests(RecordShown);
    ShownMessages().clear();
    OpenOn(files_.path(), ChooserKinds::kWav);
    QListWidget* list = List();
    EXPECT_EQ(SelectedName(list), "");
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(SelectedName(list), "broken.wav") << "the first Down lands after \"..\"";
    // A file that cannot be read: Return says why, and the dialog stays.
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(ShownMessages().size(), 1u);
    const std::string start = "open file\n" + files_.File("broken.wav") + ": ";
    // rfind with position 0 can only match at the start, so this is a prefix test. The next check
    // ensures a cause follows the prefix.
    EXPECT_EQ(ShownMessages()[0].rfind(start, 0), 0u) << ShownMessages()[0];
    EXPECT_GT(ShownMessages()[0].size(), start.size());
    EXPECT_TRUE(dialog_.isVisible());

    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(SelectedName(list), "sounds");
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(dialog_.Folder(), sub);
    for (int i = 0; i < 50; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%02d.wav", i);
        // Opening a folder selects its first file, and each Down selects the next one and starts
        // its preview.
        EXPECT_EQ(SelectedName(list), name);
        EXPECT_TRUE(Sounds(441)) << name << " is heard";
        // No Down after the last file, which is already selected.
        if (i < 49) QTest::keyClick(list, Qt::Key_Down);
    }
    // Up and in again: the folder it came from is selected; Right and keypad Enter open it.
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_EQ(dialog_.Folder(), files_.path());
    EXPECT_EQ(SelectedName(list), "sounds");
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(dialog_.Folder(), sub);
    // Right on a folder opens it and selects its first file.
    EXPECT_EQ(SelectedName(list), "f00.wav");
    QTest::keyClick(list, Qt::Key_Backspace);
    EXPECT_EQ(SelectedName(list), "sounds");
    QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(dialog_.Folder(), sub);

    // Return on the last file chooses it.
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(SelectedName(list), "f49.wav");
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(dialog_.result(), 1);
    EXPECT_EQ(std::string(path_), sub + "/f49.wav");
    // The handler is cleared so later tests show real message boxes again.
    ShowMessage_SetHandlerForTests(nullptr);
}

// Through FileChooser_Run: the modal dialog is answered by a timer that acts on it.
class FileChooserRunTest : public FileChooserTest {
  protected:
    // The request is local, but its path points at the fixture's path_, so the answer is read from
    // path_ as in the other tests.
    template <typename Act> int Run(const std::string& folder, ChooserKinds kinds, Act act) {
        std::snprintf(path_, sizeof path_, "%s", folder.c_str());
        ChooserRequest request;
        request.kinds = kinds;
        request.path = path_;
        // A zero-delay single shot runs only once the modal dialog's event loop is running, so the
        // dialog is already open when act runs.
        QTimer::singleShot(0, [act] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<FileChooserDialog*>(widget);
                if (dialog != nullptr && dialog->isVisible()) {
                    act(dialog);
                    // If act left the dialog open, rejecting it ends FileChooser_Run, which would
                    // otherwise wait for input forever.
                    if (dialog->isVisible()) dialog->reject(); // never leave the test hanging
                    return;
                }
            }
            // Reached when no visible FileChooserDialog is among the top-level widgets.
            ADD_FAILURE() << "no chooser open";
        });
        // Blocks until the dialog closes and returns its result: 1 for a chosen file, 0 for
        // cancel.
        return FileChooser_Run(nullptr, &request);
    }
};

TEST_F(FileChooserRunTest, DoubleClickOnAWavChoosesIt) {
    ASSERT_TRUE(WriteWav(files_.File("a.wav"), 2, 44100, 16, 4410));
    const int result = Run(files_.path(), ChooserKinds::kWav, [](FileChooserDialog* dialog) {
        QListWidget* list = Control<QListWidget>(dialog, 1084);
        DoubleClick(list, FindEntry(list, "a.wav"));
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(std::string(path_), files_.File("a.wav"));
    // Choosing by double-click also stops the preview before Run returns.
    EXPECT_FALSE(Sounds(441));
}

TEST_F(FileChooserRunTest, EscapeCancels) {
    ASSERT_TRUE(WriteWav(files_.File("a.wav"), 2, 44100, 16, 4410));
    const int result = Run(files_.path(), ChooserKinds::kWav, [](FileChooserDialog* dialog) {
        QListWidget* list = Control<QListWidget>(dialog, 1084);
        list->setCurrentItem(FindEntry(list, "a.wav"));
        // The key goes to the dialog itself, not to the list; the selected a.wav is not returned.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::string(path_), files_.path());
}

TEST_F(FileChooserRunTest, TheHandlerForTestsTakesThePlaceOfTheDialog) {
    // The handler writes its answer into request->path, bounded by kPathMax, and its return value
    // becomes FileChooser_Run's result.
    FileChooser_SetHandlerForTests([](QWidget*, ChooserRequest* request) {
        std::snprintf(request->path, kPathMax, "%s", "/chosen.wav");
        return 1;
    });
    ChooserRequest request;
    request.path = path_;
    EXPECT_EQ(FileChooser_Run(nullptr, &request), 1);
    EXPECT_STREQ(path_, "/chosen.wav");
    // Cleared so the later tests open the real dialog.
    FileChooser_SetHandlerForTests(nullptr);
}

} // namespace
