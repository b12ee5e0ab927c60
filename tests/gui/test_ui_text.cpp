// Relabelling of dialogs and menus in both languages: controls found by their id property,
// later rows winning, menu items matched by the other language's text, popups descended into
// only when their own text matched, command ids and submenus kept.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "engine/shell/ui_text_table.h"
#include "gui/shell/ui_text.h"

namespace {

class UiTextTest : public ::testing::Test {
  protected:
    void TearDown() override { UiText_SetJapaneseMode(false); }
};

template <typename T> T* AddControl(QWidget* parent, int id, const char* text) {
    auto* control = new T(QString::fromUtf8(text), parent);
    control->setProperty("controlId", id);
    parent->layout()->addWidget(control);
    return control;
}

// A dialog shaped like DLG_CONFIG's labelled part, with one control inside a group box.
struct ConfigLikeDialog {
    QDialog dialog;
    QLabel* heading;
    QGroupBox* group;
    QLabel* channel; // inside the group box
    QLabel* rate;
    QLabel* sec;
    QPushButton* default_button;
    QLineEdit* buffer; // id 1118 has no row
    QLabel* unnumbered;

    ConfigLikeDialog() {
        new QVBoxLayout(&dialog);
        heading = AddControl<QLabel>(&dialog, 1102, "== Config ==");
        group = new QGroupBox(QStringLiteral("Sound"), &dialog);
        group->setProperty("controlId", 1110);
        new QVBoxLayout(group);
        dialog.layout()->addWidget(group);
        channel = AddControl<QLabel>(group, 1111, "Channel");
        rate = AddControl<QLabel>(&dialog, 1113, "Sample/Sec");
        sec = AddControl<QLabel>(&dialog, 1119, "sec");
        default_button = AddControl<QPushButton>(&dialog, 1122, "Default");
        buffer = AddControl<QLineEdit>(&dialog, 1118, "0.10");
        unnumbered = new QLabel(QStringLiteral("Device"), &dialog);
        dialog.layout()->addWidget(unnumbered);
    }
};

TEST_F(UiTextTest, FindControlByIdProperty) {
    ConfigLikeDialog d;
    EXPECT_EQ(FindControl(&d.dialog, 1102), d.heading);
    EXPECT_EQ(FindControl(&d.dialog, 1111), d.channel); // nested in the group box
    EXPECT_EQ(FindControl(&d.dialog, 1118), d.buffer);
    EXPECT_EQ(FindControl(&d.dialog, 1121), nullptr);
    EXPECT_EQ(FindControl(nullptr, 1102), nullptr);
}

TEST_F(UiTextTest, DialogTextInBothLanguages) {
    struct Expected {
        const char* heading;
        const char* group;
        const char* channel;
        const char* rate;
        const char* sec;
        const char* default_button;
    };
    const Expected english{
        "== Unit Config ==", "Operation Sound", "Channel", "Sample/Second", "sec", "Default"};
    const Expected japanese{"≪波形の設定≫", "編集音質", "チャンネル",
                            "秒間サンプル", "秒",       "初期値"};
    for (const bool japanese_mode : {false, true}) {
        UiText_SetJapaneseMode(japanese_mode);
        const Expected& e = japanese_mode ? japanese : english;
        ConfigLikeDialog d;
        ApplyDialogText(&d.dialog);
        // The heading shows row 15, which follows row 1 for the same control.
        EXPECT_EQ(d.heading->text(), QString::fromUtf8(e.heading));
        EXPECT_EQ(d.group->title(), QString::fromUtf8(e.group));
        EXPECT_EQ(d.channel->text(), QString::fromUtf8(e.channel));
        EXPECT_EQ(d.rate->text(), QString::fromUtf8(e.rate));
        EXPECT_EQ(d.sec->text(), QString::fromUtf8(e.sec));
        EXPECT_EQ(d.default_button->text(), QString::fromUtf8(e.default_button));
        // Controls without a row, and controls without an id, keep their texts.
        EXPECT_EQ(d.buffer->text(), QStringLiteral("0.10"));
        EXPECT_EQ(d.unnumbered->text(), QStringLiteral("Device"));
    }
}

// The main menu as the main window builds it: four popups of commands with ids.
struct MainMenu {
    QMenuBar bar;
    QMenu* file;
    QMenu* edit;
    QMenu* setting;
    QMenu* etc;
    std::vector<QAction*> commands;

    QAction* Command(QMenu* menu, const char* text, int id) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setProperty("commandId", id);
        commands.push_back(action);
        return action;
    }

    MainMenu() {
        file = bar.addMenu(QStringLiteral("File"));
        Command(file, "Load *.wav", 40030);
        Command(file, "Save *.wav", 40028);
        Command(file, "Save As *.wav", 40031);
        file->addSeparator();
        Command(file, "Quit", 40002);
        edit = bar.addMenu(QStringLiteral("Edit"));
        Command(edit, "Edit Noise", 40040);
        setting = bar.addMenu(QStringLiteral("Setting"));
        Command(setting, "Config", 40010);
        Command(setting, "Volume", 40011);
        etc = bar.addMenu(QStringLiteral("etc"));
        Command(etc, "About", 40013);
    }

    QStringList BarTexts() const {
        QStringList texts;
        for (QAction* action : bar.actions())
            texts << action->text();
        return texts;
    }
    QStringList Texts(const QMenu* menu) const {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        return texts;
    }
};

QStringList Utf8List(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts)
        list << QString::fromUtf8(text);
    return list;
}

TEST_F(UiTextTest, JapaneseMainMenu) {
    UiText_SetJapaneseMode(true);
    MainMenu m;
    std::vector<int> ids;
    for (QAction* action : m.commands)
        ids.push_back(action->property("commandId").toInt());
    ApplyMenuText(&m.bar);

    EXPECT_EQ(m.BarTexts(), Utf8List({"ファイル", "Edit", "設定", "その他"}));
    EXPECT_EQ(m.Texts(m.file), Utf8List({"Load *.wav", "Save *.wav", "Save As *.wav", "", "終了"}));
    EXPECT_EQ(m.Texts(m.edit), Utf8List({"Edit Noise"}));
    EXPECT_EQ(m.Texts(m.setting), Utf8List({"環境設定", "音量"}));
    EXPECT_EQ(m.Texts(m.etc), Utf8List({"情報"}));
    // The popups stay attached to their items, and each command keeps its id.
    EXPECT_EQ(m.bar.actions()[0]->menu(), m.file);
    EXPECT_EQ(m.bar.actions()[3]->menu(), m.etc);
    EXPECT_EQ(m.file->title(), QString::fromUtf8("ファイル"));
    for (size_t i = 0; i < m.commands.size(); ++i) {
        EXPECT_EQ(m.commands[i]->property("commandId").toInt(), ids[i]);
    }

    // Back in English mode the same pass turns the Japanese texts back.
    UiText_SetJapaneseMode(false);
    ApplyMenuText(&m.bar);
    EXPECT_EQ(m.BarTexts(), Utf8List({"File", "Edit", "Setting", "etc"}));
    EXPECT_EQ(m.Texts(m.file), Utf8List({"Load *.wav", "Save *.wav", "Save As *.wav", "", "Quit"}));
    EXPECT_EQ(m.Texts(m.setting), Utf8List({"Config", "Volume"}));
    EXPECT_EQ(m.Texts(m.etc), Utf8List({"About"}));
}

TEST_F(UiTextTest, EnglishModeLeavesEnglishMenusAlone) {
    UiText_SetJapaneseMode(false);
    MainMenu m;
    const QStringList bar = m.BarTexts();
    const QStringList file = m.Texts(m.file);
    const QStringList setting = m.Texts(m.setting);
    ApplyMenuText(&m.bar);
    EXPECT_EQ(m.BarTexts(), bar);
    EXPECT_EQ(m.Texts(m.file), file);
    EXPECT_EQ(m.Texts(m.setting), setting);
}

TEST_F(UiTextTest, UnmatchedPopupsAndLatePositionsAreNotRelabelled) {
    UiText_SetJapaneseMode(true);
    QMenuBar bar;
    // A popup whose own text has no row is not descended into, whatever it holds.
    QMenu* edit = bar.addMenu(QStringLiteral("Edit"));
    edit->addAction(QStringLiteral("Quit"));
    // Only positions 0 to 11 are looked at; separators count as positions.
    QMenu* file = bar.addMenu(QStringLiteral("File"));
    for (int i = 0; i < 10; ++i)
        file->addAction(QStringLiteral("Load %1").arg(i));
    file->addSeparator();
    file->addAction(QStringLiteral("Save"));  // position 11
    file->addAction(QStringLiteral("About")); // position 12
    // Matching is exact and case-sensitive.
    QMenu* lower = bar.addMenu(QStringLiteral("file"));
    ApplyMenuText(&bar);

    EXPECT_EQ(edit->title(), QStringLiteral("Edit"));
    EXPECT_EQ(edit->actions()[0]->text(), QStringLiteral("Quit"));
    EXPECT_EQ(file->title(), QString::fromUtf8("ファイル"));
    EXPECT_EQ(file->actions()[11]->text(), QString::fromUtf8("保存"));
    EXPECT_EQ(file->actions()[12]->text(), QStringLiteral("About"));
    EXPECT_EQ(lower->title(), QStringLiteral("file"));
}

TEST_F(UiTextTest, PopupMenuOnItsOwn) {
    // A QMenu is relabelled like a menu bar.
    UiText_SetJapaneseMode(true);
    QMenu menu;
    QAction* save = menu.addAction(QStringLiteral("Save"));
    QAction* other = menu.addAction(QStringLiteral("Save As *.qvvoice"));
    ApplyMenuText(&menu);
    EXPECT_EQ(save->text(), QString::fromUtf8("保存"));
    EXPECT_EQ(other->text(), QString::fromUtf8("別名で保存"));
    // Anything else is left alone.
    QLabel label(QStringLiteral("Save"));
    ApplyMenuText(&label);
    ApplyMenuText(nullptr);
    EXPECT_EQ(label.text(), QStringLiteral("Save"));
}

} // namespace
