// The Design Noise dialog: the controls of one unit, the four unit tabs, the menu and its
// keys, and what the editor's state and rules (design/design_editor.h) ask of the window: the
// dialogs of Load, Save, Initialize, Copy and Build Quality, the error boxes, Build into the
// current sample, Close and destruction.
//
// Sections: helpers; creation; show and read back; tabs; commands; Build; Load, Save and
// Initialize; Copy, presets and Auto Build; Close and destruction.
#include "gui/design/dialogs/design_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "engine/design/design_build.h"
#include "engine/design/design_locks.h"
#include "engine/design/design_presets.h"
#include "engine/design/design_work_copy.h"
#include "engine/design/noise_design.h"
#include "engine/shell/app_config.h"
#include "engine/shell/documents_folder.h"
#include "engine/shell/recent_files.h"
#include "engine/shell/run_marker.h"
#include "engine/shell/ui_text_table.h"
#include "engine/view/current_sample.h"
#include "gui/design/dialogs/copy_unit_dialog.h"
#include "gui/design/dialogs/effects_panel.h"
#include "gui/design/dialogs/match_dialog.h"
#include "gui/design/dialogs/quality_dialog.h"
#include "gui/shell/help.h"
#include "gui/shell/message_dialog.h"
#include "gui/shell/settings_window.h"
#include "gui/shell/shortcuts.h"
#include "gui/sources/chooser/file_chooser.h"
#include "ui_DLG_NOISE_DESIGN.h"

namespace {

constexpr const char* kTriggerName = "noise_design.trigger";
constexpr const char* kRectName = "noise_design.rect";
constexpr const char* kLastPathName = "qvnoise.lastpath";

// ---- Helpers ----------------------------------------------------------------------------

QString Text(const std::string& text) {
    return QString::fromUtf8(text.c_str());
}

// The whole text of a field; the editor applies the read-back's limit.
std::string FieldText(const QLineEdit* edit) {
    return edit->text().toStdString();
}

// A design loaded or saved: its folder is where Load and Save start next, and File > Recent
// of the main window lists it.
void RememberDesignFile(const char* path) {
    SaveLastPath(path, kLastPathName);
    RecentFiles_Remember(RecentKind::kDesign, path);
}

bool IsFolder(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The plain error box: the dialog's own message on the first line, "FILE: cause" below.
void ShowFileError(QWidget* owner, const char* message, const char* path,
                   const std::string& cause) {
    const std::string text = std::string(message) + "\n" + path + ": " + cause;
    SystemMessage(owner, text.c_str(), "error");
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

} // namespace

// ---- Creation ---------------------------------------------------------------------------

DesignDialog::DesignDialog(QWidget* owner, std::function<void()> sound_built)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui_(std::make_unique<Ui::DlgNoiseDesign>()), sound_built_(std::move(sound_built)) {
    ui_->setupUi(this);
    // A caption without a system menu or a close box; modeless, above its owner.
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose, false);
    layout()->setMenuBar(ui_->MENU_DESIGN);
    points_[0] = {ui_->editPointSeconds1, ui_->editPointVolume1};
    points_[1] = {ui_->editPointSeconds2, ui_->editPointVolume2};
    points_[2] = {ui_->editPointSeconds3, ui_->editPointVolume3};
    oscillators_[0] = {ui_->comboMainType, ui_->checkMainReverse, ui_->editMainFrequency,
                       ui_->editMainVolume, ui_->editMainOffset};
    oscillators_[1] = {ui_->comboFreqType, ui_->checkFreqReverse, ui_->editFreqFrequency,
                       ui_->editFreqVolume, ui_->editFreqOffset};
    oscillators_[2] = {ui_->comboVolType, ui_->checkVolReverse, ui_->editVolFrequency,
                       ui_->editVolVolume, ui_->editVolOffset};
    effects_ = std::make_unique<DesignEffectsArea>(this, ui_->unitArea, 1, ui_->dialogLayout, 1,
                                                   ui_->menuSetting);

    // The digit-only edits: point volumes and Sample Num take digits only from the keyboard.
    auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (const PointControls& point : points_)
        point.volume->setValidator(digits);
    ui_->editSampleNum->setValidator(digits);
    ui_->labelStatus->hide();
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
    connect(ui_->buttonBuild, &QPushButton::clicked, this,
            [this]() { RunCommand(DESIGN_CMD_BUILD); });
    connect(ui_->buttonEnable, &QPushButton::clicked, this, &DesignDialog::OnEnableClicked);
    connect(ui_->editSampleNum, &QLineEdit::textChanged, this, [this]() {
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
    ui_->editPan->setFixedWidth(width_of("00000"));
    ui_->editSampleNum->setFixedWidth(width_of("000000000"));
    // Sample Num of up to nine digits, or a negative count from a file, in seconds.
    ui_->labelSeconds->setFixedWidth(width_of("-48695.50"));
    ui_->labelQuality->setMinimumWidth(width_of("channel[2] / 44100Hz / 16bit"));
    // Enable is a push button that stays down: down reads as the highlight colour, so that the
    // state shows at a glance in every style. Its size stays that of the plain button.
    ui_->buttonEnable->setFixedSize(ui_->buttonEnable->sizeHint());
    ui_->buttonEnable->setStyleSheet(
        QStringLiteral("QPushButton:checked { background-color: palette(highlight); "
                       "color: palette(highlighted-text); border: 1px solid palette(shadow); "
                       "border-radius: 3px; }"));
}

// The items beside the original menu: relabelled from the text table, the undo and redo keys,
// one preset item per preset design.
void DesignDialog::SetUpEditorMenus() {
    for (QAction* action :
         {ui_->actionUndo, ui_->actionRedo, ui_->actionRandomize, ui_->actionMutate,
          ui_->actionAutoBuild, ui_->actionBuild, ui_->actionPlay, ui_->actionSaveSound,
          ui_->actionPlayAfterBuild, ui_->actionCopyDesign, ui_->actionPasteDesign,
          ui_->actionUserGuide, ui_->actionShortcuts, ui_->actionMatchSound})
        action->setText(MenuText(action->text().toUtf8().constData()));
    ui_->menuPresets->setTitle(MenuText("Presets"));
    ui_->menuHelp->setTitle(MenuText("Help"));
    // Edit > Lock, also the dialog's context menu: the parts of the shown unit that Randomize
    // and Mutate leave alone.
    lock_menu_ = new QMenu(MenuText("Lock"), this);
    lock_menu_->setObjectName(QStringLiteral("menuLock"));
    ui_->menuEdit->insertMenu(ui_->actionRandomize, lock_menu_);
    static const char* const kLockTexts[kDesignLockParts] = {
        "Envelope",          "Pan",    "Main Oscillator", "Frequency Oscillator",
        "Volume Oscillator", "Effects"};
    for (int32_t part = 0; part < kDesignLockParts; ++part) {
        // Effects is named as the group it locks is, in either language.
        QAction* item = lock_menu_->addAction(
            part == kLockEffects ? QString::fromUtf8(UiText_Effect(kLockTexts[part]))
                                 : MenuText(kLockTexts[part]));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, part](bool locked) {
            editor_.SetLock(editor_.current_unit(), part, locked, Fields());
            ShowChanges();
        });
        lock_items_[part] = item;
    }
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { lock_menu_->exec(mapToGlobal(at)); });
    // The keys of the shortcut table, shown beside their items; they work in this dialog
    // only, whether or not its menu is open, and a held key does not repeat a command.
    Shortcuts_Bind(this, ShortcutWindow::kEditor);
    for (int32_t i = 0; i < kDesignPresetCount; ++i) {
        QAction* item = ui_->menuPresets->addAction(MenuText(kDesignPresets[i].name));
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
    connect(ui_->buttonEnable, &QPushButton::clicked, this, &DesignDialog::OnChoiceChanged);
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
            if (type == QEvent::KeyPress) (undo ? ui_->actionUndo : ui_->actionRedo)->trigger();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

DesignDialog::~DesignDialog() {
    // Destroyed without Close (the program quits with the editor open): what the controls show
    // is kept in the working copy as Close keeps it.
    editor_.KeepOnExit(fields_ready_, Fields());
    // Destroyed without Close (the main window went away at exit): the placement is kept and
    // the trigger stays, so the next start opens the dialog again.
    if (!editor_.closed() && placed_) SaveWindowRect(this, kRectName);
    // The controls outlive this object's own part: a field that loses its focus while they
    // are torn down must not call back into a dialog that is no longer there.
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
}

bool DesignDialog::Create() {
    // Without a data folder there is no place for a working copy (and none is looked for
    // elsewhere).
    char work_copy[kPathMax] = {};
    const char* folder = SmallFiles_Folder();
    if (folder[0] == '\0' || !FormatPath(work_copy, "%s/%s", folder, kDesignWorkCopyName))
        work_copy[0] = '\0';
    const uint64_t seed =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                              std::chrono::system_clock::now().time_since_epoch().count());
    if (!editor_.Open(work_copy, seed, TriggerExists(kDesignAutoBuildTrigger))) {
        ShowChanges();
        return false;
    }

    for (const OscillatorControls& oscillator : oscillators_) {
        for (const char* name : kNoiseWaveTypeNames)
            oscillator.type->addItem(QString::fromLatin1(name));
    }
    enable_icon_ = QIcon(QStringLiteral(":/icons/ICON_ENABLE.png"));
    disable_icon_ = QIcon(QStringLiteral(":/icons/ICON_DISABLE.png"));
    ui_->tabUnits->setIconSize(QSize(16, 16));
    for (int32_t unit = 0; unit < kNoiseEditorUnitCount; ++unit)
        ui_->tabUnits->addTab(disable_icon_, QString::number(unit + 1));
    ShowChanges();
    // Connected once the tabs exist: inserting the first tab selects it.
    connect(ui_->tabUnits, &QTabBar::currentChanged, this, &DesignDialog::OnTabChanged);
    ui_->actionAutoBuild->setChecked(editor_.auto_build());
    SetPlayAfterBuild(TriggerExists(kDesignPlayAfterBuildTrigger));
    ShowRestoredNotice();
    // Placed once the lists and tabs are filled, so that it is centred with its final size.
    layout()->activate();
    if (!LoadWindowRect(this, kRectName, false)) CenterWindow(this);
    placed_ = true;
    CreateTrigger(kTriggerName);
    fields_ready_ = true;
    return true;
}

// After a run that ended without its shut-down (a crash, a kill), the first opening that
// restores the working copy says so on a status line, so that nobody wonders where the design
// came from.
void DesignDialog::ShowRestoredNotice() {
    if (!editor_.restored_work_copy() || !RunMarker_TakeNotice()) return;
    ui_->labelStatus->setText(QString::fromUtf8(
        UiText_Pick("Restored the editor's work: the program did not end normally last time.",
                    "前回は正常に終了しなかったため、エディタの作業内容を復元しました。")));
    ui_->labelStatus->show();
}

// ---- Show and read back -----------------------------------------------------------------

void DesignDialog::ShowUnit(int32_t unit) {
    DesignUnitFields fields;
    if (!DesignEditor_UnitFields(editor_.design(), unit, &fields)) return;
    for (int32_t p = 0; p < kNoiseEditorPointCount; ++p) {
        points_[p].seconds->setText(Text(fields.point_seconds[p]));
        points_[p].volume->setText(Text(fields.point_volume[p]));
    }
    for (int o = 0; o < 3; ++o) {
        const DesignOscillatorFields& field = fields.oscillators[o];
        oscillators_[o].type->setCurrentIndex(field.type);
        oscillators_[o].reverse->setChecked(field.reverse);
        oscillators_[o].frequency->setText(Text(field.frequency));
        oscillators_[o].volume->setText(Text(field.volume));
        oscillators_[o].offset->setText(Text(field.offset));
    }
    ui_->editSampleNum->setText(Text(fields.sample_count));
    ShowSeconds();
    ui_->editPan->setText(Text(fields.pan));
    ShowQuality();
    ui_->buttonEnable->setChecked(fields.enabled);
    effects_->Show(fields);
    editor_.ShownUnit(unit);
}

DesignUnitFields DesignDialog::Fields() const {
    DesignUnitFields fields;
    for (int32_t p = 0; p < kNoiseEditorPointCount; ++p) {
        fields.point_seconds[p] = FieldText(points_[p].seconds);
        fields.point_volume[p] = FieldText(points_[p].volume);
    }
    for (int o = 0; o < 3; ++o) {
        DesignOscillatorFields& field = fields.oscillators[o];
        field.type = oscillators_[o].type->currentIndex();
        field.reverse = oscillators_[o].reverse->isChecked();
        field.frequency = FieldText(oscillators_[o].frequency);
        field.volume = FieldText(oscillators_[o].volume);
        field.offset = FieldText(oscillators_[o].offset);
    }
    fields.sample_count = FieldText(ui_->editSampleNum);
    fields.pan = FieldText(ui_->editPan);
    fields.enabled = ui_->buttonEnable->isChecked();
    effects_->Read(&fields);
    return fields;
}

void DesignDialog::ReadUnit(int32_t unit) {
    editor_.ReadUnitFields(unit, Fields());
}

void DesignDialog::ShowSeconds() {
    ui_->labelSeconds->setText(Text(DesignEditor_SecondsText(FieldText(ui_->editSampleNum))));
}

// The shown unit's locks: the Lock items ticked, and "(locked)" after the names of the
// locked parts.
void DesignDialog::ShowLocks() {
    QLabel* const labels[kDesignLockParts] = {nullptr,         ui_->panLabel,  ui_->columnMain,
                                              ui_->columnFreq, ui_->columnVol, nullptr};
    static const char* const kNames[kDesignLockParts] = {"Envelope",  "Pan",    "Main",
                                                         "Frequency", "Volume", "Effects"};
    const QString sign = QString::fromUtf8(UiText_Pick(" (locked)", " (ロック)"));
    const int32_t unit = editor_.current_unit();
    for (int32_t part = 0; part < kDesignLockParts; ++part) {
        const bool locked = editor_.Locked(unit, part);
        lock_items_[part]->setChecked(locked);
        const QString text = QString::fromLatin1(kNames[part]) + (locked ? sign : QString());
        if (part == kLockEnvelope)
            ui_->envelopeGroup->setTitle(text);
        else if (part == kLockEffects)
            effects_->unit_panel()->setTitle(QString::fromUtf8(UiText_Effect(kNames[part])) +
                                             (locked ? sign : QString()));
        else
            labels[part]->setText(text);
    }
}

void DesignDialog::ShowQuality() {
    ui_->labelQuality->setText(Text(DesignEditor_QualityText(editor_.quality())));
}

void DesignDialog::SetTitle(const std::string& title) {
    setWindowTitle(Text(title));
}

void DesignDialog::UpdateHistoryActions() {
    ui_->actionUndo->setEnabled(editor_.CanUndo());
    ui_->actionRedo->setEnabled(editor_.CanRedo());
}

void DesignDialog::ShowChanges() {
    for (const DesignEditorMessage& message : editor_.TakeMessages()) {
        if (message.has_path)
            ShowFileError(this, message.text.c_str(), message.path.c_str(), message.cause);
        else
            SystemMessage(this, message.text.c_str(), "error");
    }
    const uint32_t updates = editor_.TakeUpdates();
    if (updates & kEditorSelectTab) SelectTabQuietly(editor_.current_unit());
    // Every change may add or take away the title's "*".
    SetTitle(editor_.Title());
    if (updates & kEditorShowTabIcons) RefreshTabIcons();
    if (updates & kEditorShowUnit) ShowUnit(editor_.current_unit());
    ShowLocks();
    UpdateHistoryActions();
    if (updates & kEditorBuildPlay)
        BuildAndPlay();
    else if (updates & kEditorBuild)
        Build();
}

// ---- Tabs -------------------------------------------------------------------------------

void DesignDialog::RefreshTabIcons() {
    const NoiseDesign& design = editor_.design();
    for (int32_t unit = 0; unit < ui_->tabUnits->count(); ++unit) {
        const bool enabled =
            unit < static_cast<int32_t>(design.units.size()) && design.units[unit].enabled != 0;
        ui_->tabUnits->setTabIcon(unit, enabled ? enable_icon_ : disable_icon_);
    }
}

void DesignDialog::SelectTab(int32_t unit) {
    ui_->tabUnits->setCurrentIndex(unit);
}

void DesignDialog::SelectTabQuietly(int32_t unit) {
    const QSignalBlocker quiet(ui_->tabUnits);
    ui_->tabUnits->setCurrentIndex(unit);
}

void DesignDialog::OnTabChanged(int index) {
    editor_.TabChanged(index, Fields());
    ShowChanges();
}

void DesignDialog::OnEnableClicked(bool checked) {
    // Only the icon follows at once; the unit's flag is taken over by the next read-back.
    ui_->tabUnits->setTabIcon(ui_->tabUnits->currentIndex(),
                              checked ? enable_icon_ : disable_icon_);
}

// ---- Commands ---------------------------------------------------------------------------

void DesignDialog::RunCommand(int id) {
    if (editor_.closed()) return;
    switch (id) {
    case DESIGN_CMD_BUILD:
        editor_.BuildCommand(Fields());
        break;
    case DESIGN_CMD_CLOSE:
        Close();
        return;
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
    case DESIGN_CMD_COPY:
        Copy();
        break;
    case DESIGN_CMD_BUILD_QUALITY:
        if (QualityDialog_Run(this, editor_.mutable_quality())) {
            ShowQuality();
            ShowSeconds();
        }
        break;
    case DESIGN_CMD_UNDO:
        editor_.Undo(Fields());
        break;
    case DESIGN_CMD_REDO:
        editor_.Redo(Fields());
        break;
    case DESIGN_CMD_RANDOMIZE:
        editor_.Randomize();
        break;
    case DESIGN_CMD_MUTATE:
        editor_.Mutate(Fields());
        break;
    case DESIGN_CMD_AUTO_BUILD:
        SetAutoBuild(!editor_.auto_build());
        break;
    case DESIGN_CMD_PLAY:
        CurrentSample_PlayOnce();
        break;
    case DESIGN_CMD_SAVE_SOUND:
        if (save_sound_) save_sound_();
        break;
    case DESIGN_CMD_PLAY_AFTER_BUILD:
        SetPlayAfterBuild(!editor_.play_after_build());
        break;
    case DESIGN_CMD_COPY_DESIGN:
        CopyDesign();
        break;
    case DESIGN_CMD_PASTE_DESIGN:
        PasteDesign();
        break;
    case DESIGN_CMD_USER_GUIDE:
        Help_ShowGuide(parentWidget() != nullptr ? parentWidget() : this);
        break;
    case DESIGN_CMD_SHORTCUTS:
        Shortcuts_ShowList(this);
        break;
    case DESIGN_CMD_MATCH_SOUND:
        MatchSound();
        break;
    default:
        if (id >= DESIGN_CMD_PRESET_FIRST && id < DESIGN_CMD_PRESET_FIRST + kDesignPresetCount)
            LoadPreset(id - DESIGN_CMD_PRESET_FIRST);
        break;
    }
    ShowChanges();
}

// ---- Build ------------------------------------------------------------------------------

bool DesignDialog::Build() {
    // The mixer reads the current sample's tones: nothing may play while they change.
    CurrentSample_Stop(true);
    PcmBuffer* pcm = CurrentSample_Pcm();
    if (pcm == nullptr) return false;
    // The sound is no longer the file it may have been loaded from.
    CurrentSample_MarkBuilt();
    // On failure the sample has no data and no frames (the view then shows an empty sample).
    const bool built = DesignBuild_Pcm(editor_.mutable_design(), editor_.quality(), pcm);
    if (built) CurrentSample_Rebuild();
    if (sound_built_) sound_built_();
    effects_->Refresh();
    return built;
}

void DesignDialog::BuildAndPlay() {
    if (Build()) CurrentSample_PlayOnce();
}

// ---- Load, Save and Initialize ----------------------------------------------------------

// The last design folder, else the user's documents folder (XDG Documents, else the home
// folder): the program's own folder, where an installed program lives, is no place for files.
void DesignDialog::StartFolder(char* folder) const {
    if (LoadLastPath(folder, kLastPathName)) return;
    if (IsFolder(folder)) return;
    std::snprintf(folder, kPathMax, "%s", DocumentsFolder_Here().c_str());
}

void DesignDialog::Load() {
    CurrentSample_Stop(true);
    char path[kPathMax] = {};
    StartFolder(path);
    ChooserRequest request;
    request.kinds = ChooserKinds::kDesign; // .qvnoise files only
    request.path = path;
    if (FileChooser_Run(this, &request) == 0) return;
    if (editor_.LoadFile(path)) RememberDesignFile(path);
}

// A sound file from the chooser; the best design the Match Sound dialog found becomes the design
// (one undo step, built and played).
void DesignDialog::MatchSound() {
    CurrentSample_Stop(true);
    char path[kPathMax] = {};
    StartFolder(path);
    ChooserRequest request;
    request.kinds = ChooserKinds::kWav; // sound files (.wav, .flac, .ogg, .oga)
    request.path = path;
    if (FileChooser_Run(this, &request) == 0) return;
    NoiseDesign matched;
    if (MatchDialog_Run(this, path, &matched)) editor_.TakeDesign(matched);
}

bool DesignDialog::LoadFile(const char* path) {
    if (editor_.closed()) return false;
    CurrentSample_Stop(true);
    raise();
    const bool loaded = editor_.LoadFile(path);
    if (loaded) RememberDesignFile(path);
    ShowChanges();
    return loaded;
}

void DesignDialog::Save(bool choose_name) {
    CurrentSample_Stop(true);
    char path[kPathMax] = {};
    if (choose_name || editor_.current_path().empty()) {
        char folder[kPathMax] = {};
        StartFolder(folder);
        if (!FormatPath(path, "%s/noise.qvnoise", folder)) return;
        static const char* const kFilter[] = {"qvnoise {*.qvnoise}", "*.qvnoise*",
                                              "All files {*.*}", "*", ""};
        if (!ChooseSaveFile(this, path, "save qvnoise...", "qvnoise", kFilter)) return;
    } else {
        std::snprintf(path, sizeof path, "%s", editor_.current_path().c_str());
    }
    if (editor_.SaveFile(path)) RememberDesignFile(path);
}

void DesignDialog::Initialize() {
    QMessageBox question(QMessageBox::NoIcon, QStringLiteral("Initialize"),
                         QStringLiteral("initialize design parameters"),
                         QMessageBox::Ok | QMessageBox::Cancel, this);
    if (question.exec() != QMessageBox::Ok) return;
    editor_.Initialize();
}

// ---- Copy, presets and Auto Build -------------------------------------------------------

void DesignDialog::Copy() {
    // The copy may select a tab, which reads the old one back: one build at the end.
    editor_.BeginCopy();
    const bool copied = CopyUnitDialog_Run(this, editor_.current_unit(), [this](int from, int to) {
        if (editor_.CopyUnit(from, to)) SelectTab(to);
        ShowChanges();
    });
    editor_.EndCopy(copied);
}

// Loads a preset as Load loads a file, but from the program's resources.
void DesignDialog::LoadPreset(int32_t index) {
    if (index < 0 || index >= kDesignPresetCount) return;
    CurrentSample_Stop(true);
    const std::string resource = std::string(":/presets/") + kDesignPresets[index].file_name;
    QFile file(QString::fromUtf8(resource.c_str()));
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    editor_.LoadPreset(resource.c_str(), bytes.constData(), static_cast<int32_t>(bytes.size()));
}

// A setting's menu item and its marker file in the data folder, kept for the next opening.
static void SetSettingItem(QAction* item, const char* trigger, bool on) {
    item->setChecked(on);
    if (on)
        CreateTrigger(trigger);
    else
        DeleteTrigger(trigger);
}

void DesignDialog::SetAutoBuild(bool on) {
    editor_.SetAutoBuild(on);
    SetSettingItem(ui_->actionAutoBuild, kDesignAutoBuildTrigger, on);
}

// Off by default.
void DesignDialog::SetPlayAfterBuild(bool on) {
    editor_.SetPlayAfterBuild(on);
    SetSettingItem(ui_->actionPlayAfterBuild, kDesignPlayAfterBuildTrigger, on);
}

void DesignDialog::CopyDesign() {
    std::string text;
    if (!editor_.CopyDesignText(Fields(), &text)) return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void DesignDialog::PasteDesign() {
    CurrentSample_Stop(true);
    editor_.PasteDesignText(QGuiApplication::clipboard()->text().toStdString());
}

void DesignDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (!event->isAutoRepeat()) RunCommand(DESIGN_CMD_PLAY);
        return;
    }
    QDialog::keyPressEvent(event);
}

void DesignDialog::OnControlChanged() {
    editor_.ControlChanged();
    UpdateHistoryActions();
}

void DesignDialog::OnFieldCommitted() {
    editor_.FieldCommitted(Fields());
    ShowChanges();
}

void DesignDialog::OnChoiceChanged() {
    editor_.ChoiceChanged(Fields());
    ShowChanges();
}

// ---- Close and destruction --------------------------------------------------------------

void DesignDialog::Close() {
    editor_.Close(fields_ready_, Fields());
    UpdateHistoryActions();
    fields_ready_ = false;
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
