// The install target: `cmake --install` of this build into a temporary prefix puts the
// program, the command-line tool, the desktop entry, the icons and the .qvnoise file type in
// place; the desktop entry is valid; the file type is recognised by name and by content; the
// installed program, whose folder it cannot write, keeps its data in the user's folder.
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "program_copy.h"
#include "tests/support/test_files.h"

namespace {

const std::string kSourceFolder = MURMEL_TEST_DATA_DIR "/../..";
const int kIconSizes[] = {16, 32, 48, 64, 128, 256};

// Runs a program to its end; its exit code (-1 when it did not start or end), output in `out`.
int RunTool(const QString& program, const QStringList& arguments, std::string* out = nullptr,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) return -1;
    if (out != nullptr) *out = process.readAll().toStdString();
    return process.exitCode();
}

class InstallTest : public ::testing::Test {
  protected:
    // One install for all the checks.
    static void SetUpTestSuite() {
        root_ = new testfiles::TempDir;
        // Other users (the program run as nobody below) may pass through the folder.
        chmod(root_->path().c_str(), 0755);
        std::string out;
        install_code_ =
            RunTool("cmake", {"--install", MURMEL_BIN_DIR "/..", "--prefix", Prefix()}, &out);
        install_output_ = new std::string(out);
    }
    static void TearDownTestSuite() {
        delete root_;
        delete install_output_;
        root_ = nullptr;
        install_output_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(install_code_, 0) << *install_output_; }
    static QString Prefix() { return QString::fromStdString(root_->File("prefix")); }
    static std::string Installed(const std::string& name) {
        return Prefix().toStdString() + "/" + name;
    }

    static testfiles::TempDir* root_;
    static int install_code_;
    static std::string* install_output_;
};
testfiles::TempDir* InstallTest::root_ = nullptr;
int InstallTest::install_code_ = -1;
std::string* InstallTest::install_output_ = nullptr;

TEST_F(InstallTest, EverythingLandsInItsPlace) {
    for (const char* program : {"bin/murmelnoise", "bin/murmelnoise-cli"})
        EXPECT_EQ(access(Installed(program).c_str(), X_OK), 0) << program;
    EXPECT_EQ(testfiles::ReadFile(Installed("share/applications/" MURMEL_APP_ID ".desktop")),
              testfiles::ReadFile(kSourceFolder + "/resources/murmelnoise.desktop"));
    EXPECT_EQ(testfiles::ReadFile(Installed("share/mime/packages/murmelnoise.xml")),
              testfiles::ReadFile(kSourceFolder + "/resources/murmelnoise.xml"));
    for (const char* file :
         {"share/man/man1/murmelnoise.1", "share/man/man1/murmelnoise-cli.1",
          "share/metainfo/" MURMEL_APP_ID ".metainfo.xml", "share/doc/murmelnoise/user-guide.md",
          "share/bash-completion/completions/murmelnoise-cli",
          "share/zsh/site-functions/_murmelnoise-cli",
          "share/fish/vendor_completions.d/murmelnoise-cli.fish"})
        EXPECT_FALSE(testfiles::ReadFile(Installed(file)).empty()) << file;
    for (int size : kIconSizes) {
        const std::string name = "icons/hicolor/" + std::to_string(size) + "x" +
                                 std::to_string(size) + "/apps/murmelnoise.png";
        const QImage icon(QString::fromStdString(Installed("share/" + name)));
        EXPECT_EQ(icon.size(), QSize(size, size)) << name;
    }
    // The command-line tool runs from its installed place.
    std::string out;
    EXPECT_EQ(RunTool(Prefix() + "/bin/murmelnoise-cli", {"--help"}, &out), 0) << out;
    // A direct install rebuilt the desktop's databases: designs open with murmel Noise.
    std::vector<uint8_t> cache =
        testfiles::ReadFile(Installed("share/applications/mimeinfo.cache"));
    EXPECT_NE(std::string(cache.begin(), cache.end())
                  .find("application/x-qvnoise=" MURMEL_APP_ID ".desktop"),
              std::string::npos);
}

TEST_F(InstallTest, DesktopEntryIsValidAndOpensTheFile) {
    const std::vector<uint8_t> bytes =
        testfiles::ReadFile(Installed("share/applications/" MURMEL_APP_ID ".desktop"));
    const std::string entry(bytes.begin(), bytes.end());
    EXPECT_NE(entry.find("\nExec=murmelnoise %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=murmelnoise\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=application/x-qvnoise;\n"), std::string::npos) << entry;
    if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
        GTEST_SKIP() << "desktop-file-validate is needed (desktop-file-utils, "
                        "scripts/install-deps.sh)";
    std::string out;
    EXPECT_EQ(RunTool("desktop-file-validate",
                      {Prefix() + "/share/applications/" MURMEL_APP_ID ".desktop"}, &out),
              0)
        << out;
    EXPECT_EQ(out, "");
}

TEST_F(InstallTest, DesignFilesAreKnownByNameAndByContent) {
    // The installed prefix first; the system's types after it.
    qputenv("XDG_DATA_DIRS", (Prefix() + "/share:/usr/share").toUtf8());
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root_->File("no-user-data")));
    QMimeDatabase database;
    EXPECT_EQ(database.mimeTypeForFile("/nowhere/wind.qvnoise", QMimeDatabase::MatchExtension)
                  .name()
                  .toStdString(),
              "application/x-qvnoise");
    // A design file without its extension is recognised from its first bytes.
    const std::string design = root_->File("design-without-extension");
    std::vector<uint8_t> bytes = testfiles::FromHex("51 56 4E 4F 49 53 45 2D"); // "QVNOISE-"
    testfiles::PutU32(&bytes, 20051028);
    bytes.push_back(0);
    bytes.push_back(0);
    ASSERT_TRUE(testfiles::WriteFile(design, bytes));
    EXPECT_EQ(database.mimeTypeForFile(QString::fromStdString(design)).name().toStdString(),
              "application/x-qvnoise");
    EXPECT_EQ(database.mimeTypeForName("application/x-qvnoise").comment().toStdString(),
              "murmel Noise design");
}

// The installed program cannot write beside itself (a root-owned prefix, run as nobody when
// the tests run as root; a read-only bin folder otherwise): its data folder is
// ~/.local/share/murmelnoise/qvn_temp, where closing writes the window placement.
TEST_F(InstallTest, InstalledProgramKeepsItsDataInTheUsersFolder) {
    const bool as_root = geteuid() == 0;
    const std::string home = root_->File("home");
    const std::string runtime = root_->File("runtime");
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    const std::string bin = Installed("bin");
    if (as_root) {
        ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
    } else {
        ASSERT_EQ(chmod(bin.c_str(), 0555), 0);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    env.remove("XDG_DATA_HOME");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "dummy");
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QString::fromStdString(home));
    if (as_root) {
        program.setChildProcessModifier([]() {
            const gid_t nobody_group = 65534;
            if (setgroups(1, &nobody_group) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(126);
        });
    }
    program.start(QString::fromStdString(bin + "/murmelnoise"), {});
    ASSERT_TRUE(program.waitForStarted(5000));
    const QString socket = QString::fromStdString(
        runtime + "/" + ProgramCopy::SocketName(program, as_root ? 65534 : getuid()));
    const bool published =
        ProgramCopy::WaitFor(&program, [&]() { return QFileInfo::exists(socket); });
    const int code = TerminateProgram(&program);
    if (!as_root) chmod(bin.c_str(), 0755);
    ASSERT_TRUE(published) << program.readAllStandardError().toStdString();
    EXPECT_EQ(code, 0);
    const std::string data = home + "/.local/share/murmelnoise/qvn_temp";
    EXPECT_EQ(testfiles::ReadFile(data + "/main.rect").size(), 20u);
    EXPECT_FALSE(testfiles::FileExists(bin + "/qvn_temp"));
}

} // namespace
