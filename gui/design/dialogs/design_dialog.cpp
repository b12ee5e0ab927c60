// The Design Noise dialog: the edited design and its build quality, the controls of one unit,
// the four unit tabs, Build into the current sample, the design files, Initialize, Copy and
// Build Quality, Close and destruction; beside them undo and redo, Randomize and Mutate, Auto
// Build and the presets.
//
// Sections: numbers shown and read; the dialog class; creation; show and read back; tabs;
// Build; Load, Save and Initialize; undo and redo; Randomize, Mutate and presets; Auto Build;
// the working copy; Close and destruction; the module functions.
#include "gui/design/dialogs/design_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QVBoxLayout>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <sys/stat.h>

#include "engine/design/design_history.h"
#include "engine/design/design_presets.h"
#include "engine/design/design_random.h"
#include "engine/design/design_work_copy.h"
#include "engine/design/noise_builder.h"
#include "engine/design/noise_design.h"
#include "engine/design/noise_file.h"
#include "engine/shell/app_config.h"
#include "engine/shell/ui_text_table.h"
#include "engine/sources/safe_file.h"
#include "engine/view/current_sample.h"
#include "gui/design/dialogs/copy_unit_dialog.h"
#include "gui/design/dialogs/quality_dialog.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_dialog.h"
#include "gui/shell/settings_window.h"
#include "gui/sources/chooser/file_chooser.h"
#include "gui/view/view.h"
#include "ui_DLG_NOISE_DESIGN.h"

namespace {

constexpr const char* kTriggerName = "noise_design.trigger";
constexpr const char* kRectName = "noise_design.rect";
constexpr const char* kLastPathName = "qvnoise.lastpath";
// Text fields are read as a ten-character buffer takes them: the first nine characters.
constexpr int kFieldReadLimit = 9;

// ---- Numbers shown and read -------------------------------------------------------------

// Numbers are shown and read with "." as the decimal point, whatever the user's locale (Qt
// sets the process locale from the environment).
class CNumberLocale {
  public:
    CNumberLocale() : previous_(uselocale(Locale())) {}
    ~CNumberLocale() { uselocale(previous_); }
    CNumberLocale(const CNumberLocale&) = delete;
    CNumberLocale& operator=(const CNumberLocale&) = delete;

  private:
    static locale_t Locale() {
        static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        return c_locale != static_cast<locale_t>(0) ? c_locale : LC_GLOBAL_LOCALE;
    }
    locale_t previous_;
};

QString Format(const char* format, double value) {
    CNumberLocale c_locale;
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

QString FormatInt(int32_t value) {
    return QString::number(value);
}

// The text of a field as the read-back takes it: at most `limit` characters (0: all).
std::string FieldText(const QLineEdit* edit, int limit) {
    const QString text = edit->text();
    return (limit > 0 ? text.left(limit) : text).toStdString();
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal number at the start of the text, as Config reads its buffer length: blanks, a
// sign, digits with at most one ".", and an exponent when digits follow its "e". "inf", "nan"
// and hexadecimal numbers, which the C library would also take, do not begin with a number
// here ("0x10" is the 0 before its "x"). False when no digit begins the text.
bool ScanDecimal(const std::string& text, std::string* number) {
    const char* p = text.c_str();
    while (IsBlank(*p))
        ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    int digits = 0;
    for (; IsDigit(*p); ++p)
        ++digits;
    if (*p == '.') {
        for (++p; IsDigit(*p); ++p)
            ++digits;
    }
    if (digits == 0) return false;
    const char* end = p;
    if (*p == 'e' || *p == 'E') {
        const char* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-') ++exponent;
        if (IsDigit(*exponent)) {
            while (IsDigit(*exponent))
                ++exponent;
            end = exponent;
        }
    }
    number->assign(start, end);
    return true;
}

// A float at the start of the text (see ScanDecimal); false when there is none.
bool ParseFloat(const std::string& text, float* value) {
    std::string number;
    if (!ScanDecimal(text, &number)) return false;
    CNumberLocale c_locale;
    *value = std::strtof(number.c_str(), nullptr);
    return true;
}

// A frequency, volume or offset: the number at the start of the text, held as the design file
// holds it (to the nearest tenth), so that a saved and reloaded design builds the same sound.
bool ParseTenths(const std::string& text, float* value) {
    std::string number;
    if (!ScanDecimal(text, &number)) return false;
    CNumberLocale c_locale;
    *value = NoiseFile_Storable(std::strtod(number.c_str(), nullptr));
    return true;
}

// A signed decimal integer at the start of the text; false when there is none or it does not
// fit 32 bits.
bool ParseInt(const std::string& text, int32_t* value) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    *value = static_cast<int32_t>(parsed);
    return true;
}

// Seconds to whole milliseconds, rounded half up and truncated toward zero. Values beyond the
// 32-bit range (a typed "1e30") saturate and "nan" gives 0, instead of an undefined
// conversion; the clamp brings them into range.
int32_t SecondsToMilliseconds(float seconds) {
    const double ms = static_cast<double>(seconds) * 1000.0 + 0.5;
    if (std::isnan(ms)) return 0;
    if (ms >= 2147483648.0) return INT32_MAX;
    if (ms <= -2147483649.0) return INT32_MIN;
    return static_cast<int32_t>(ms);
}

// The text after the last separator.
const char* FilePart(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

bool IsFolder(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Why a design file could not be loaded, for the second line of the error box.
std::string LoadFailureCause(const char* path, bool newer_format) {
    if (newer_format) return "made by a newer version of the program";
    // Looked at without a blocking open: a pipe is refused, not waited on.
    const std::string cause = SafeFile_ReadFailureCause(path, ReadLinks::kFollow);
    if (!cause.empty()) return cause;
    return "not a .qvnoise design, or cut short";
}

// The plain error box: the dialog's own message on the first line, "FILE: cause" below.
void ShowFileError(QWidget* owner, const char* message, const char* path,
                   const std::string& cause) {
    const std::string text = std::string(message) + "\n" + path + ": " + cause;
    SystemMessage(owner, text.c_str(), "error");
}

QString QualityText(const BuildQuality& quality) {
    return QStringLiteral("channel[%1] / %2Hz / %3bit")
        .arg(quality.channels)
        .arg(quality.samples_per_second)
        .arg(quality.bits_per_sample);
}

// The starting design: 4 units of 3 points with the Initialize values.
bool MakeStartingDesign(NoiseDesign* design) {
    if (!NoiseDesign_Allocate(design, kNoiseEditorUnitCount, kNoiseEditorPointCount)) return false;
    NoiseDesign_SetDefaults(design);
    return true;
}

// The main view draws the new sound on its next update; it is posted, as a repaint request
// is, and runs once the dialog's command has returned.
void PostMainViewUpdate() {
    MainWindow* main = MainWindow_Instance();
    if (main == nullptr) return;
    QWidget* view = main->View();
    QMetaObject::invokeMethod(
        view, [view]() { View_Update(view, true); }, Qt::QueuedConnection);
}

// The menu text table's row for an English item, in the current language (the English text
// itself when the table has no row for it). Only the items added to MENU_DESIGN beside the
// original ones are relabelled, so those keep their English texts in both languages.
QString MenuText(const char* english) {
    for (const UiText& row : kMenuTexts) {
        if (std::strcmp(row.english, english) == 0)
            return QString::fromUtf8(UiText_Pick(row.english, row.japanese));
    }
    return QString::fromUtf8(english);
}

// ---- The dialog class -------------------------------------------------------------------

struct PointControls {
    QLineEdit* seconds;
    QLineEdit* volume;
};

struct OscillatorControls {
    QComboBox* type;
    QCheckBox* reverse;
    QLineEdit* frequency;
    QLineEdit* volume;
    QLineEdit* offset;
};

class DesignDialog : public QDialog {
  public:
    explicit DesignDialog(QWidget* owner);
    ~DesignDialog() override;

    // The creation steps; false when the design could not be allocated (the caller closes).
    bool Create();
    void RunCommand(int id);

    void ShowUnit(int32_t unit);
    void ReadUnit(int32_t unit);
    void ShowSeconds();
    void SetTitle(const char* path);
    void RefreshTabIcons();
    bool Build();
    // Loads a chosen design file: the steps of Load after the chooser.
    bool LoadPath(const char* path);
    void SelectTab(int32_t unit) { ui_.tabUnits->setCurrentIndex(unit); }
    void SetRandomSeed(uint64_t seed) { DesignRandom_Seed(&random_, seed); }

    NoiseDesign* Design() { return &design_; }
    BuildQuality* Quality() { return &quality_; }
    int32_t CurrentUnit() const { return current_unit_; }
    const std::string& CurrentPath() const { return current_path_; }

  protected:
    // Escape ends a dialog through reject(): here it is the Close command, which keeps the
    // typed values in the working copy.
    void reject() override { RunCommand(DESIGN_CMD_CLOSE); }
    // The window system's close request (there is no close box, but a window manager may
    // still ask) is the Close command as well.
    void closeEvent(QCloseEvent* event) override;
    // Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y in a text field are the dialog's undo and redo, not the
    // field's own; Enter in a text field is Build.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SetUpEditorMenus();
    void WatchControlChanges();
    void SetFieldWidths();
    void ShowQuality();
    // Selects a tab without the tab change (no read-back), as Load and Initialize do.
    void SelectTabQuietly(int32_t unit);
    void OnTabChanged(int index);
    void OnEnableClicked(bool checked);
    void BuildCommand();
    void Load();
    void Save(bool choose_name);
    void Initialize();
    void Close();
    void StartFolder(char* folder) const;
    bool ResetDesign();
    // Shows a design that replaced the whole design, from its first unit. The title names
    // `path` (nullptr: "-", no file to save back to); the change is one undo step.
    void ShowReplacedDesign(const char* path);

    // Undo and redo: the history holds the state after every change that reached the design.
    DesignState CurrentState() const;
    // Records the present state (a step when the design or file changed) and writes the
    // working copy; true when it was a step.
    bool CommitHistory();
    void RestoreState(const DesignState& state);
    void UpdateHistoryActions();
    void CommitPendingTyping();
    void Undo();
    void Redo();

    void Randomize();
    void Mutate();
    void LoadPreset(int32_t index);
    // Build, then play the new sound once.
    void BuildAndPlay();

    // The working copy in the data folder: written whenever the state changed, read at
    // creation.
    bool WorkingCopyPath(char* path) const;
    void SaveWorkingCopy();
    bool LoadWorkingCopy();

    void SetAutoBuild(bool on);
    void OnControlChanged();
    // A text field was committed (Enter, Tab, focus change) or a choice changed: with Auto
    // Build on, the typed values are read back and the design is built and played.
    void OnFieldCommitted();
    void OnChoiceChanged();
    // A change reached the design: with Auto Build on it is clamped (as Build clamps), built
    // and played once.
    void ChangeReachedDesign();

    Ui::DlgNoiseDesign ui_;
    PointControls points_[kNoiseEditorPointCount];
    OscillatorControls oscillators_[3];
    QIcon enable_icon_;
    QIcon disable_icon_;

    NoiseDesign design_;       // 4 units of 3 points while the window exists
    BuildQuality quality_;     // the format Build writes; defaults at every opening
    int32_t current_unit_ = 0; // the unit shown, equal to the selected tab
    std::string current_path_; // the design file last loaded or saved; empty for none
    bool fields_ready_ = false;
    bool placed_ = false; // shown and placed once: its rectangle is worth saving
    bool closed_ = false; // the Close command ran

    DesignHistory history_;
    DesignRandom random_;     // Randomize and Mutate; seeded from the clock at each opening
    bool auto_build_ = false; // Setting > Auto Build
    // Set while a command runs that builds once at its end (Copy selects a tab on its way).
    bool hold_auto_build_ = false;
    std::vector<uint8_t> work_copy_written_; // the working copy's bytes as last written
    // The user changed a control since the unit was last shown or read back: undo first takes
    // that change over as a step of its own, so that it is what undo takes back.
    bool controls_dirty_ = false;
};

DesignDialog* g_dialog = nullptr;

DesignDialog::DesignDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    ui_.setupUi(this);
    // A caption without a system menu or a close box; modeless, above its owner.
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose, false);
    layout()->setMenuBar(ui_.MENU_DESIGN);
    points_[0] = {ui_.editPointSeconds1, ui_.editPointVolume1};
    points_[1] = {ui_.editPointSeconds2, ui_.editPointVolume2};
    points_[2] = {ui_.editPointSeconds3, ui_.editPointVolume3};
    oscillators_[0] = {ui_.comboMainType, ui_.checkMainReverse, ui_.editMainFrequency,
                       ui_.editMainVolume, ui_.editMainOffset};
    oscillators_[1] = {ui_.comboFreqType, ui_.checkFreqReverse, ui_.editFreqFrequency,
                       ui_.editFreqVolume, ui_.editFreqOffset};
    oscillators_[2] = {ui_.comboVolType, ui_.checkVolReverse, ui_.editVolFrequency,
                       ui_.editVolVolume, ui_.editVolOffset};

    // The digit-only edits: point volumes and Sample Num take digits only from the keyboard.
    auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (const PointControls& point : points_)
        point.volume->setValidator(digits);
    ui_.editSampleNum->setValidator(digits);
    SetFieldWidths();
    // The dialog keeps the size of its layout: fields and displays have fixed widths.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    SetUpEditorMenus();
    WatchControlChanges();

    for (QAction* action : findChildren<QAction*>()) {
        const QVariant id = action->property("commandId");
        if (!id.isValid()) continue;
        connect(action, &QAction::triggered, this, [this, id]() { RunCommand(id.toInt()); });
    }
    connect(ui_.buttonBuild, &QPushButton::clicked, this,
            [this]() { RunCommand(DESIGN_CMD_BUILD); });
    connect(ui_.buttonEnable, &QPushButton::clicked, this, &DesignDialog::OnEnableClicked);
    connect(ui_.editSampleNum, &QLineEdit::textChanged, this, [this]() {
        if (fields_ready_) ShowSeconds();
    });
}

// Fields as wide as the longest text they normally hold; longer texts scroll.
void DesignDialog::SetFieldWidths() {
    const QFontMetrics metrics(font());
    const auto width_of = [&metrics](const char* text) {
        return metrics.horizontalAdvance(QString::fromLatin1(text)) + 14;
    };
    for (const PointControls& point : points_) {
        point.seconds->setFixedWidth(width_of("10000.000"));
        point.volume->setFixedWidth(width_of("00000"));
    }
    for (const OscillatorControls& oscillator : oscillators_) {
        oscillator.frequency->setFixedWidth(width_of("44100.000"));
        oscillator.volume->setFixedWidth(width_of("44100.000"));
        oscillator.offset->setFixedWidth(width_of("44100.000"));
    }
    ui_.editPan->setFixedWidth(width_of("00000"));
    ui_.editSampleNum->setFixedWidth(width_of("000000000"));
    // Sample Num of up to nine digits, or a negative count from a file, in seconds.
    ui_.labelSeconds->setFixedWidth(width_of("-48695.50"));
    ui_.labelQuality->setMinimumWidth(width_of("channel[2] / 44100Hz / 16bit"));
    // Enable is a push button that stays down: down reads as the highlight colour, so that the
    // state shows at a glance in every style. Its size stays that of the plain button.
    ui_.buttonEnable->setFixedSize(ui_.buttonEnable->sizeHint());
    ui_.buttonEnable->setStyleSheet(
        QStringLiteral("QPushButton:checked { background-color: palette(highlight); "
                       "color: palette(highlighted-text); border: 1px solid palette(shadow); "
                       "border-radius: 3px; }"));
}

// The items beside the original menu: relabelled from the text table, the undo and redo keys,
// one preset item per preset design.
void DesignDialog::SetUpEditorMenus() {
    for (QAction* action : {ui_.actionUndo, ui_.actionRedo, ui_.actionRandomize, ui_.actionMutate,
                            ui_.actionAutoBuild, ui_.actionBuild})
        action->setText(MenuText(action->text().toUtf8().constData()));
    ui_.menuPresets->setTitle(MenuText("Presets"));
    ui_.actionUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    ui_.actionRedo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    ui_.actionBuild->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_B), QKeySequence(Qt::Key_F5)});
    ui_.actionLoad->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    ui_.actionSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    ui_.actionRandomize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    ui_.actionMutate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    // The keys work in this dialog only, whether or not its menu is open; a held key does not
    // repeat a command.
    for (QAction* action : {ui_.actionUndo, ui_.actionRedo, ui_.actionBuild, ui_.actionLoad,
                            ui_.actionSave, ui_.actionRandomize, ui_.actionMutate}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    for (QAction* action :
         {ui_.actionBuild, ui_.actionLoad, ui_.actionSave, ui_.actionRandomize, ui_.actionMutate})
        action->setAutoRepeat(false);
    for (int32_t i = 0; i < kDesignPresetCount; ++i) {
        QAction* item = ui_.menuPresets->addAction(MenuText(kDesignPresets[i].name));
        item->setProperty("commandId", DESIGN_CMD_PRESET_FIRST + i);
    }
    UpdateHistoryActions();
}

// Every change the user makes to a control: it may be undone, and Auto Build follows a
// committed field or a changed choice.
void DesignDialog::WatchControlChanges() {
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, &DesignDialog::OnControlChanged);
        connect(edit, &QLineEdit::editingFinished, this, &DesignDialog::OnFieldCommitted);
    }
    for (QComboBox* combo : findChildren<QComboBox*>())
        connect(combo, &QComboBox::activated, this, &DesignDialog::OnChoiceChanged);
    for (QCheckBox* check : findChildren<QCheckBox*>())
        connect(check, &QCheckBox::clicked, this, &DesignDialog::OnChoiceChanged);
    connect(ui_.buttonEnable, &QPushButton::clicked, this, &DesignDialog::OnChoiceChanged);
}

bool DesignDialog::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched) != nullptr) {
        // Enter in a text field is the default button, Build, which reads the field back
        // itself: the field does not report a commit of its own first.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RunCommand(DESIGN_CMD_BUILD);
            return true;
        }
    }
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
        const QKeyCombination combination = static_cast<QKeyEvent*>(event)->keyCombination();
        const bool undo = combination == QKeyCombination(Qt::ControlModifier, Qt::Key_Z);
        const bool redo =
            combination == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z) ||
            combination == QKeyCombination(Qt::ControlModifier, Qt::Key_Y);
        if (undo || redo) {
            // A text field takes these keys for its own undo before any shortcut sees them:
            // the key is claimed here and runs the dialog's item (which does nothing while
            // greyed).
            event->accept();
            if (type == QEvent::KeyPress) (undo ? ui_.actionUndo : ui_.actionRedo)->trigger();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

DesignDialog::~DesignDialog() {
    if (g_dialog == this) g_dialog = nullptr;
    // Destroyed without Close (the program quits with the editor open): what the controls show
    // is kept in the working copy as Close keeps it.
    if (!closed_ && fields_ready_) {
        ReadUnit(current_unit_);
        SaveWorkingCopy();
    }
    NoiseDesign_Release(&design_);
    // Destroyed without Close (the main window went away at exit): the placement is kept and
    // the trigger stays, so the next start opens the dialog again.
    if (!closed_ && placed_) SaveWindowRect(this, kRectName);
}

// ---- Creation ---------------------------------------------------------------------------

bool DesignDialog::Create() {
    BuildQuality_SetDefaults(&quality_);
    if (!MakeStartingDesign(&design_)) {
        SystemMessage(this, "allocate design", "error");
        return false;
    }
    current_unit_ = 0;
    // The work of the last opening, when its working copy is whole; else the starting design.
    const bool resumed = LoadWorkingCopy();

    for (const OscillatorControls& oscillator : oscillators_) {
        for (const char* name : kNoiseWaveTypeNames)
            oscillator.type->addItem(QString::fromLatin1(name));
    }
    enable_icon_ = QIcon(QStringLiteral(":/icons/ICON_ENABLE.png"));
    disable_icon_ = QIcon(QStringLiteral(":/icons/ICON_DISABLE.png"));
    ui_.tabUnits->setIconSize(QSize(16, 16));
    for (int32_t unit = 0; unit < kNoiseEditorUnitCount; ++unit) {
        const bool enabled = design_.units[unit].enabled != 0;
        ui_.tabUnits->addTab(enabled ? enable_icon_ : disable_icon_, QString::number(unit + 1));
    }
    SelectTabQuietly(current_unit_);
    // Connected once the tabs exist: inserting the first tab selects it.
    connect(ui_.tabUnits, &QTabBar::currentChanged, this, &DesignDialog::OnTabChanged);
    if (!resumed) current_path_.clear();
    SetTitle(current_path_.c_str());
    ShowUnit(current_unit_);
    DesignHistory_Reset(&history_, CurrentState(), kDesignHistoryDefaultLimit);
    UpdateHistoryActions();
    DesignRandom_Seed(&random_, static_cast<uint64_t>(
                                    std::chrono::steady_clock::now().time_since_epoch().count() ^
                                    std::chrono::system_clock::now().time_since_epoch().count()));
    auto_build_ = TriggerExists(kDesignAutoBuildTrigger);
    ui_.actionAutoBuild->setChecked(auto_build_);
    // Placed once the lists and tabs are filled, so that it is centred with its final size.
    layout()->activate();
    if (!LoadWindowRect(this, kRectName, false)) CenterWindow(this);
    placed_ = true;
    CreateTrigger(kTriggerName);
    fields_ready_ = true;
    return true;
}

// ---- Show and read back -----------------------------------------------------------------

void DesignDialog::ShowUnit(int32_t unit) {
    if (unit < 0 || unit >= static_cast<int32_t>(design_.units.size())) return;
    const NoiseUnit& shown = design_.units[unit];
    // Always three rows, whatever the unit's point_count.
    for (int32_t p = 0; p < kNoiseEditorPointCount; ++p) {
        const EnvelopePoint point =
            p < static_cast<int32_t>(shown.points.size()) ? shown.points[p] : EnvelopePoint{0, 0};
        points_[p].seconds->setText(Format("%0.3f", point.time_ms / 1000.0));
        points_[p].volume->setText(FormatInt(point.volume_pct));
    }
    const NoiseOscillator* oscillators[3] = {&shown.main_osc, &shown.freq_osc, &shown.volume_osc};
    for (int o = 0; o < 3; ++o) {
        const NoiseOscillator& oscillator = *oscillators[o];
        // A type outside the list (from a file, not yet clamped) selects nothing.
        const bool listed = oscillator.type >= 0 && oscillator.type < kNoiseWaveTypeCount;
        oscillators_[o].type->setCurrentIndex(listed ? oscillator.type : -1);
        oscillators_[o].reverse->setChecked(oscillator.reverse != 0);
        oscillators_[o].frequency->setText(Format("%0.1f", oscillator.frequency_hz));
        oscillators_[o].volume->setText(Format("%0.1f", oscillator.volume_pct));
        oscillators_[o].offset->setText(Format("%0.1f", oscillator.offset_pct));
    }
    ui_.editSampleNum->setText(FormatInt(design_.sample_count));
    ShowSeconds();
    ui_.editPan->setText(FormatInt(shown.pan));
    ShowQuality();
    ui_.buttonEnable->setChecked(shown.enabled != 0);
    controls_dirty_ = false;
}

void DesignDialog::ReadUnit(int32_t unit) {
    int32_t sample_count = 0;
    if (!ParseInt(FieldText(ui_.editSampleNum, kFieldReadLimit), &sample_count)) sample_count = 0;
    design_.sample_count = sample_count;
    if (unit < 0 || unit >= static_cast<int32_t>(design_.units.size())) return;
    NoiseUnit& read = design_.units[unit];
    // All three rows are written, whatever the unit's point_count.
    for (int32_t p = 0; p < kNoiseEditorPointCount && p < static_cast<int32_t>(read.points.size());
         ++p) {
        float seconds = 0.0f;
        if (!ParseFloat(FieldText(points_[p].seconds, kFieldReadLimit), &seconds)) seconds = 0.0f;
        read.points[p].time_ms = SecondsToMilliseconds(seconds);
        int32_t volume = 0;
        if (!ParseInt(FieldText(points_[p].volume, kFieldReadLimit), &volume)) volume = 0;
        read.points[p].volume_pct = volume;
    }
    NoiseOscillator* oscillators[3] = {&read.main_osc, &read.freq_osc, &read.volume_osc};
    for (int o = 0; o < 3; ++o) {
        NoiseOscillator& oscillator = *oscillators[o];
        oscillator.type = oscillators_[o].type->currentIndex();
        oscillator.reverse = oscillators_[o].reverse->isChecked() ? 1 : 0;
        float value = 0.0f;
        oscillator.frequency_hz =
            ParseTenths(FieldText(oscillators_[o].frequency, kFieldReadLimit), &value) ? value
                                                                                       : 440.0f;
        oscillator.volume_pct =
            ParseTenths(FieldText(oscillators_[o].volume, kFieldReadLimit), &value) ? value
                                                                                    : 100.0f;
        oscillator.offset_pct =
            ParseTenths(FieldText(oscillators_[o].offset, kFieldReadLimit), &value) ? value
                                                                                    : 100.0f;
    }
    read.enabled = ui_.buttonEnable->isChecked() ? 1 : 0;
    int32_t pan = 0;
    if (!ParseInt(FieldText(ui_.editPan, kFieldReadLimit), &pan)) pan = 0;
    read.pan = pan;
    controls_dirty_ = false;
}

void DesignDialog::ShowSeconds() {
    int32_t sample_count = 0;
    if (!ParseInt(FieldText(ui_.editSampleNum, 0), &sample_count)) sample_count = 0;
    ui_.labelSeconds->setText(Format("%0.2f", sample_count / 44100.0));
}

void DesignDialog::ShowQuality() {
    ui_.labelQuality->setText(QualityText(quality_));
}

void DesignDialog::SetTitle(const char* path) {
    const QString name = path != nullptr && path[0] != '\0' ? QString::fromUtf8(FilePart(path))
                                                            : QStringLiteral("-");
    setWindowTitle(QStringLiteral("Design Noise [%1]").arg(name));
}

// ---- Tabs -------------------------------------------------------------------------------

void DesignDialog::RefreshTabIcons() {
    for (int32_t unit = 0; unit < ui_.tabUnits->count(); ++unit) {
        const bool enabled =
            unit < static_cast<int32_t>(design_.units.size()) && design_.units[unit].enabled != 0;
        ui_.tabUnits->setTabIcon(unit, enabled ? enable_icon_ : disable_icon_);
    }
}

void DesignDialog::SelectTabQuietly(int32_t unit) {
    const QSignalBlocker quiet(ui_.tabUnits);
    ui_.tabUnits->setCurrentIndex(unit);
}

void DesignDialog::OnTabChanged(int index) {
    if (index < 0) return;
    ReadUnit(current_unit_);
    current_unit_ = index;
    ShowUnit(index);
    if (CommitHistory()) ChangeReachedDesign();
}

void DesignDialog::OnEnableClicked(bool checked) {
    // Only the icon follows at once; the unit's flag is taken over by the next read-back.
    ui_.tabUnits->setTabIcon(ui_.tabUnits->currentIndex(), checked ? enable_icon_ : disable_icon_);
}

// ---- Build ------------------------------------------------------------------------------

void DesignDialog::BuildCommand() {
    ReadUnit(current_unit_);
    NoiseDesign_Clamp(&design_);
    ShowUnit(current_unit_);
    CommitHistory();
    // With Auto Build on, the change that Build takes over is played as well.
    if (auto_build_)
        BuildAndPlay();
    else
        Build();
}

bool DesignDialog::Build() {
    // The mixer reads the current sample's tones: nothing may play while they change.
    CurrentSample_Stop(true);
    PcmBuffer* pcm = CurrentSample_Pcm();
    if (pcm == nullptr) return false;
    // The sound is no longer the file it may have been loaded from.
    CurrentSample_MarkBuilt();
    pcm->channels = quality_.channels;
    pcm->samples_per_second = quality_.samples_per_second;
    pcm->bits_per_sample = quality_.bits_per_sample;
    pcm->head_count = 0;
    pcm->tail_count = 0;
    pcm->body_count = NoiseBuilder_FrameCount(design_.sample_count, quality_.samples_per_second);
    const bool built = NoiseBuilder_Build(&pcm->data, &design_, quality_.channels,
                                          quality_.samples_per_second, quality_.bits_per_sample);
    if (built) {
        CurrentSample_Rebuild();
    } else {
        // No sound: no data and no frames (the view then shows an empty sample).
        PcmBuffer_Release(pcm);
        pcm->body_count = 0;
    }
    PostMainViewUpdate();
    return built;
}

// ---- Load, Save and Initialize ----------------------------------------------------------

// The last design folder, else the program's own folder.
void DesignDialog::StartFolder(char* folder) const {
    if (LoadLastPath(folder, kLastPathName)) return;
    if (IsFolder(folder)) return;
    std::snprintf(folder, kPathMax, "%s",
                  QCoreApplication::applicationDirPath().toLocal8Bit().constData());
}

void DesignDialog::Load() {
    CurrentSample_Stop(true);
    char path[kPathMax] = {};
    StartFolder(path);
    ChooserRequest request;
    request.kinds = 4; // .qvnoise files only
    request.path = path;
    if (FileChooser_Run(this, &request) == 0) return;
    LoadPath(path);
}

// The starting design again after a failed load or at Initialize; false (with the message)
// when it cannot be allocated.
bool DesignDialog::ResetDesign() {
    if (!NoiseDesign_Allocate(&design_, kNoiseEditorUnitCount, kNoiseEditorPointCount)) {
        SystemMessage(this, "allocate design", "error");
        return false;
    }
    NoiseDesign_SetDefaults(&design_);
    return true;
}

bool DesignDialog::LoadPath(const char* path) {
    bool newer_format = false;
    const bool fits = path != nullptr && std::strlen(path) < static_cast<size_t>(kPathMax);
    if (fits && NoiseFile_Load(path, &design_, &newer_format)) {
        SaveLastPath(path, kLastPathName);
        ShowReplacedDesign(path);
        ChangeReachedDesign();
        return true;
    }
    const char* shown_path = path != nullptr ? path : "";
    ShowFileError(this, newer_format ? "new format is.." : "load qvnoise error", shown_path,
                  fits ? LoadFailureCause(shown_path, newer_format) : std::strerror(ENAMETOOLONG));
    // The design, its shown unit and the title stay as they were: nothing is lost.
    return false;
}

void DesignDialog::Save(bool choose_name) {
    CurrentSample_Stop(true);
    char path[kPathMax] = {};
    if (choose_name || current_path_.empty()) {
        char folder[kPathMax] = {};
        StartFolder(folder);
        if (!FormatPath(path, "%s/noise.qvnoise", folder)) return;
        static const char* const kFilter[] = {"qvnoise {*.qvnoise}", "*.qvnoise*",
                                              "All files {*.*}", "*", ""};
        if (!ChooseSaveFile(this, path, "save qvnoise...", "qvnoise", kFilter)) return;
    } else {
        std::snprintf(path, sizeof path, "%s", current_path_.c_str());
    }
    NoiseDesign_Clamp(&design_);
    // A value the clamp changed is a change of the design; the file name alone is not.
    CommitHistory();
    errno = 0;
    if (!NoiseFile_Save(path, &design_)) {
        const int cause = errno;
        ShowFileError(this, "save qvnoise error", path,
                      cause != 0 ? std::strerror(cause) : "the file could not be written");
        return;
    }
    SaveLastPath(path, kLastPathName);
    SetTitle(path);
    current_path_ = path;
    DesignHistory_Replace(&history_, CurrentState());
    SaveWorkingCopy();
}

void DesignDialog::Initialize() {
    QMessageBox question(QMessageBox::NoIcon, QStringLiteral("Initialize"),
                         QStringLiteral("initialize design parameters"),
                         QMessageBox::Ok | QMessageBox::Cancel, this);
    if (question.exec() != QMessageBox::Ok) return;
    // The controls are not read back: the new design replaces whatever they show.
    if (!ResetDesign()) return;
    ShowReplacedDesign(nullptr);
    ChangeReachedDesign();
}

void DesignDialog::ShowReplacedDesign(const char* path) {
    SelectTabQuietly(0);
    current_unit_ = 0;
    SetTitle(path);
    if (path != nullptr)
        current_path_ = path;
    else
        current_path_.clear();
    RefreshTabIcons();
    ShowUnit(0);
    CommitHistory();
}

// ---- Undo and redo -----------------------------------------------------------------------

DesignState DesignDialog::CurrentState() const {
    DesignState state;
    state.design = design_;
    state.shown_unit = current_unit_;
    state.path = current_path_;
    return state;
}

bool DesignDialog::CommitHistory() {
    const bool step = DesignHistory_Commit(&history_, CurrentState());
    UpdateHistoryActions();
    SaveWorkingCopy();
    return step;
}

// The whole design, the shown tab and the title's file name as they were; no design file is
// written (the working copy follows), and Undo and Redo build only with Auto Build on.
void DesignDialog::RestoreState(const DesignState& state) {
    design_ = state.design;
    current_unit_ =
        state.shown_unit >= 0 && state.shown_unit < kNoiseEditorUnitCount ? state.shown_unit : 0;
    SelectTabQuietly(current_unit_);
    current_path_ = state.path;
    SetTitle(current_path_.c_str());
    RefreshTabIcons();
    ShowUnit(current_unit_);
    UpdateHistoryActions();
    SaveWorkingCopy();
}

void DesignDialog::UpdateHistoryActions() {
    ui_.actionUndo->setEnabled(DesignHistory_CanUndo(&history_) || controls_dirty_);
    // A change in the controls is a new edit, after which nothing is left to redo.
    ui_.actionRedo->setEnabled(DesignHistory_CanRedo(&history_) && !controls_dirty_);
}

// Typing that was not read back yet becomes a step of its own first, so that undo takes it
// back before anything older.
void DesignDialog::CommitPendingTyping() {
    if (!controls_dirty_) return;
    ReadUnit(current_unit_);
    CommitHistory();
}

void DesignDialog::Undo() {
    CommitPendingTyping();
    DesignState state;
    const bool stepped = DesignHistory_Undo(&history_, &state);
    if (stepped) RestoreState(state);
    UpdateHistoryActions();
    if (stepped) ChangeReachedDesign();
}

void DesignDialog::Redo() {
    CommitPendingTyping();
    DesignState state;
    const bool stepped = DesignHistory_Redo(&history_, &state);
    if (stepped) RestoreState(state);
    UpdateHistoryActions();
    if (stepped) ChangeReachedDesign();
}

// ---- Randomize, Mutate and presets ------------------------------------------------------

void DesignDialog::BuildAndPlay() {
    if (Build()) CurrentSample_PlayOnce();
}

// A new design, shown from unit 1; like Initialize it belongs to no file.
void DesignDialog::Randomize() {
    NoiseDesign drawn;
    if (!DesignRandom_Randomize(&random_, &drawn)) {
        SystemMessage(this, "allocate design", "error");
        return;
    }
    design_ = std::move(drawn);
    ShowReplacedDesign(nullptr);
    BuildAndPlay();
}

// Small changes to the design as the controls show it (typed values are taken over first).
void DesignDialog::Mutate() {
    ReadUnit(current_unit_);
    DesignRandom_Mutate(&random_, &design_);
    ShowUnit(current_unit_);
    RefreshTabIcons();
    CommitHistory();
    BuildAndPlay();
}

// Loads a preset as Load loads a file, but from the program's resources; the title shows "-"
// since there is no file to save back to.
void DesignDialog::LoadPreset(int32_t index) {
    if (index < 0 || index >= kDesignPresetCount) return;
    CurrentSample_Stop(true);
    const std::string resource = std::string(":/presets/") + kDesignPresets[index].file_name;
    QFile file(QString::fromUtf8(resource.c_str()));
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    SelectTabQuietly(0);
    current_unit_ = 0;
    bool newer_format = false;
    if (!DesignPreset_Load(bytes.constData(), static_cast<int32_t>(bytes.size()), &design_,
                           &newer_format)) {
        ShowFileError(this, newer_format ? "new format is.." : "load qvnoise error",
                      resource.c_str(), "the preset is missing or damaged");
        if (!ResetDesign()) return;
    }
    ShowReplacedDesign(nullptr);
    ChangeReachedDesign();
}

// ---- Auto Build -------------------------------------------------------------------------

// On and off; remembered in the data folder for the next opening.
void DesignDialog::SetAutoBuild(bool on) {
    auto_build_ = on;
    ui_.actionAutoBuild->setChecked(on);
    if (on)
        CreateTrigger(kDesignAutoBuildTrigger);
    else
        DeleteTrigger(kDesignAutoBuildTrigger);
}

void DesignDialog::OnControlChanged() {
    controls_dirty_ = true;
    UpdateHistoryActions();
}

void DesignDialog::OnFieldCommitted() {
    // Only typing reaches the design here: a field left unchanged builds nothing.
    if (!auto_build_ || closed_ || !controls_dirty_) return;
    ReadUnit(current_unit_);
    CommitHistory();
    ChangeReachedDesign();
}

void DesignDialog::OnChoiceChanged() {
    OnControlChanged();
    if (!auto_build_ || closed_) return;
    ReadUnit(current_unit_);
    CommitHistory();
    ChangeReachedDesign();
}

// The Build command's clamp, then a build that plays once. The controls are rewritten only
// when the clamp changed a value, so typing goes on undisturbed; the clamped values replace
// the present state without a step of their own, so that redo stays as it was.
void DesignDialog::ChangeReachedDesign() {
    if (!auto_build_ || closed_ || hold_auto_build_) return;
    const NoiseDesign read = design_;
    NoiseDesign_Clamp(&design_);
    if (!NoiseDesign_Equal(&read, &design_)) {
        ShowUnit(current_unit_);
        DesignHistory_Replace(&history_, CurrentState());
        SaveWorkingCopy();
    }
    BuildAndPlay();
}

// ---- Working copy -----------------------------------------------------------------------

bool DesignDialog::WorkingCopyPath(char* path) const {
    // Without a data folder there is no place for it (and none is looked for elsewhere).
    const char* folder = SmallFiles_Folder();
    return folder[0] != '\0' && FormatPath(path, "%s/%s", folder, kDesignWorkCopyName);
}

void DesignDialog::SaveWorkingCopy() {
    char path[kPathMax];
    std::vector<uint8_t> bytes;
    if (!WorkingCopyPath(path) || !DesignWorkCopy_Encode(CurrentState(), &bytes)) return;
    if (bytes == work_copy_written_) return;
    // A failed write is not reported (as for the other small files); the next change tries
    // again.
    if (DesignWorkCopy_WriteFile(path, bytes)) work_copy_written_ = std::move(bytes);
}

bool DesignDialog::LoadWorkingCopy() {
    char path[kPathMax];
    DesignState state;
    if (!WorkingCopyPath(path) || !DesignWorkCopy_ReadFile(path, &state)) return false;
    design_ = std::move(state.design);
    current_unit_ = state.shown_unit;
    current_path_ = std::move(state.path);
    DesignWorkCopy_Encode(CurrentState(), &work_copy_written_);
    return true;
}

// ---- Commands, Close and destruction ----------------------------------------------------

void DesignDialog::RunCommand(int id) {
    if (closed_) return;
    switch (id) {
    case DESIGN_CMD_BUILD:
        BuildCommand();
        break;
    case DESIGN_CMD_CLOSE:
        Close();
        break;
    case DESIGN_CMD_LOAD:
        Load();
        break;
    case DESIGN_CMD_SAVE:
        Save(false);
        break;
    case DESIGN_CMD_SAVE_AS:
        Save(true);
        break;
    case DESIGN_CMD_INITIALIZE:
        Initialize();
        break;
    case DESIGN_CMD_COPY: {
        // The copy may select a tab, which reads the old one back: one build at the end.
        hold_auto_build_ = true;
        const bool copied = CopyUnitDialog_Run(this, current_unit_);
        hold_auto_build_ = false;
        if (CommitHistory() || copied) ChangeReachedDesign();
        break;
    }
    case DESIGN_CMD_BUILD_QUALITY:
        if (QualityDialog_Run(this, &quality_)) {
            ShowQuality();
            ShowSeconds();
        }
        break;
    case DESIGN_CMD_UNDO:
        Undo();
        break;
    case DESIGN_CMD_REDO:
        Redo();
        break;
    case DESIGN_CMD_RANDOMIZE:
        Randomize();
        break;
    case DESIGN_CMD_MUTATE:
        Mutate();
        break;
    case DESIGN_CMD_AUTO_BUILD:
        SetAutoBuild(!auto_build_);
        break;
    default:
        if (id >= DESIGN_CMD_PRESET_FIRST && id < DESIGN_CMD_PRESET_FIRST + kDesignPresetCount)
            LoadPreset(id - DESIGN_CMD_PRESET_FIRST);
        break;
    }
}

void DesignDialog::Close() {
    // Typed values are not lost: they reach the design and the working copy, from which the
    // next opening starts.
    if (fields_ready_) {
        ReadUnit(current_unit_);
        CommitHistory();
    }
    fields_ready_ = false;
    closed_ = true;
    if (g_dialog == this) g_dialog = nullptr;
    DeleteTrigger(kTriggerName);
    if (placed_) SaveWindowRect(this, kRectName);
    hide();
    // Destroyed once the command that closed it has returned (it may come from its own menu).
    deleteLater();
}

void DesignDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    RunCommand(DESIGN_CMD_CLOSE);
}

} // namespace

// ---- The module functions ---------------------------------------------------------------

void DesignDialog_Open(QWidget* owner) {
    if (g_dialog != nullptr) return;
    auto* dialog = new DesignDialog(owner);
    g_dialog = dialog;
    if (!dialog->Create()) dialog->RunCommand(DESIGN_CMD_CLOSE);
}

QWidget* DesignDialog_Window() {
    return g_dialog;
}

bool DesignDialog_LoadFile(const char* path) {
    DesignDialog_Open(MainWindow_Instance());
    if (g_dialog == nullptr) return false;
    CurrentSample_Stop(true);
    g_dialog->raise();
    return g_dialog->LoadPath(path);
}

void DesignDialog_RunCommand(int id) {
    if (g_dialog != nullptr) g_dialog->RunCommand(id);
}

void DesignDialog_ShowUnit(int32_t unit) {
    if (g_dialog != nullptr) g_dialog->ShowUnit(unit);
}

void DesignDialog_ReadUnit(int32_t unit) {
    if (g_dialog != nullptr) g_dialog->ReadUnit(unit);
}

void DesignDialog_ShowSeconds() {
    if (g_dialog != nullptr) g_dialog->ShowSeconds();
}

void DesignDialog_SetTitle(const char* path) {
    if (g_dialog != nullptr) g_dialog->SetTitle(path);
}

void DesignDialog_RefreshTabIcons() {
    if (g_dialog != nullptr) g_dialog->RefreshTabIcons();
}

bool DesignDialog_Build() {
    return g_dialog != nullptr && g_dialog->Build();
}

NoiseDesign* DesignDialog_Design() {
    return g_dialog != nullptr ? g_dialog->Design() : nullptr;
}

BuildQuality* DesignDialog_Quality() {
    return g_dialog != nullptr ? g_dialog->Quality() : nullptr;
}

int32_t DesignDialog_CurrentUnit() {
    return g_dialog != nullptr ? g_dialog->CurrentUnit() : -1;
}

const char* DesignDialog_CurrentPath() {
    return g_dialog != nullptr ? g_dialog->CurrentPath().c_str() : "";
}

void DesignDialog_SelectTab(int32_t unit) {
    if (g_dialog != nullptr) g_dialog->SelectTab(unit);
}

void DesignDialog_SetRandomSeed(uint64_t seed) {
    if (g_dialog != nullptr) g_dialog->SetRandomSeed(seed);
}
