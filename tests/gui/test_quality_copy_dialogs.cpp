// The build quality and copy-unit dialogs, opened from the Design Noise dialog's menu in the
// running program and answered as a user would.
#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include "tests/gui/test_design_dialog_fixture.h"

namespace designtest {
namespace {

struct QualityChoice {
    int channel; // list indexes; -1 leaves the list as it opened
    int bits;
    int rate;
};

// Answers the next quality dialog: records its title and selections, makes the choices and
// ends with Ok or Cancel.
void AnswerQuality(QualityChoice choice, bool ok, std::vector<std::string>* seen) {
    modal::Answer([choice, ok, seen](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        seen->clear();
        seen->push_back(dialog->windowTitle().toStdString());
        auto* channel = qobject_cast<QComboBox*>(FindControl(dialog, 1002));
        auto* bits = qobject_cast<QComboBox*>(FindControl(dialog, 1003));
        auto* rate = qobject_cast<QComboBox*>(FindControl(dialog, 1004));
        ASSERT_TRUE(channel != nullptr && bits != nullptr && rate != nullptr);
        for (QComboBox* list : {channel, bits, rate}) {
            QStringList entries;
            for (int i = 0; i < list->count(); ++i)
                entries << list->itemText(i);
            seen->push_back(entries.join('|').toStdString() + " on " +
                            list->currentText().toStdString());
        }
        if (choice.channel >= 0) channel->setCurrentIndex(choice.channel);
        if (choice.bits >= 0) bits->setCurrentIndex(choice.bits);
        if (choice.rate >= 0) rate->setCurrentIndex(choice.rate);
        qobject_cast<QPushButton*>(FindControl(dialog, ok ? 1 : 2))->click();
    });
}

TEST_F(DesignDialogTest, BuildQualityShowsTheRecordAndWritesTheChoiceOnOk) {
    Start();
    Type(1019, "22050");
    std::vector<std::string> seen;
    AnswerQuality({0, 0, 1}, true, &seen);
    DesignDialog_RunCommand(DESIGN_CMD_BUILD_QUALITY);
    const std::vector<std::string> defaults = {
        "Quality [Edit Noise]",
        "mono|stereo on stereo",
        "8bit|16bit on 16bit",
        "11025Hz|22050Hz|44100Hz on 44100Hz",
    };
    EXPECT_EQ(seen, defaults);
    EXPECT_EQ(Text(1026), "channel[1] / 22050Hz / 8bit");
    const BuildQuality* quality = DesignDialog_Quality();
    EXPECT_EQ(quality->channels, 1);
    EXPECT_EQ(quality->samples_per_second, 22050);
    EXPECT_EQ(quality->bits_per_sample, 8);
    EXPECT_EQ(Text(1018), "0.50"); // the seconds count at 44100 Hz whatever the quality

    // Cancel changes nothing, whatever was chosen.
    AnswerQuality({1, 1, 0}, false, &seen);
    DesignDialog_RunCommand(DESIGN_CMD_BUILD_QUALITY);
    EXPECT_EQ(seen[1], "mono|stereo on mono");
    EXPECT_EQ(seen[2], "8bit|16bit on 8bit");
    EXPECT_EQ(seen[3], "11025Hz|22050Hz|44100Hz on 22050Hz");
    EXPECT_EQ(Text(1026), "channel[1] / 22050Hz / 8bit");
    EXPECT_EQ(quality->samples_per_second, 22050);

    // A rate outside the three shows as 11025 Hz; Ok then writes what the lists show.
    DesignDialog_Quality()->samples_per_second = 8000;
    AnswerQuality({-1, -1, -1}, true, &seen);
    DesignDialog_RunCommand(DESIGN_CMD_BUILD_QUALITY);
    EXPECT_EQ(seen[3], "11025Hz|22050Hz|44100Hz on 11025Hz");
    EXPECT_EQ(Text(1026), "channel[1] / 11025Hz / 8bit");
}

// Answers the next copy dialog: records the lists' starting units, chooses From and To (list
// indexes) and ends with Ok or Cancel.
void AnswerCopy(int from, int to, bool ok, std::vector<std::string>* seen) {
    modal::Answer([from, to, ok, seen](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* from_list = qobject_cast<QComboBox*>(FindControl(dialog, 1030));
        auto* to_list = qobject_cast<QComboBox*>(FindControl(dialog, 1031));
        ASSERT_TRUE(from_list != nullptr && to_list != nullptr);
        seen->clear();
        seen->push_back(dialog->windowTitle().toStdString());
        seen->push_back(std::to_string(from_list->count()) + " " +
                        std::to_string(to_list->count()));
        seen->push_back(from_list->currentText().toStdString() + ">" +
                        to_list->currentText().toStdString());
        from_list->setCurrentIndex(from);
        to_list->setCurrentIndex(to);
        qobject_cast<QPushButton*>(FindControl(dialog, ok ? 1 : 2))->click();
    });
}

TEST_F(DesignDialogTest, CopyOntoAnotherTabKeepsTheEditsOfTheTabLeft) {
    Start();
    // Unit 1 as held in memory: pan 25 (taken over by the tab change below).
    Type(1056, "25");
    Type(1005, "330");
    DesignDialog_SelectTab(1);
    Type(1056, "-40"); // an edit on tab 2, not yet taken over

    std::vector<std::string> seen;
    AnswerCopy(0, 2, true, &seen);
    DesignDialog_RunCommand(DESIGN_CMD_COPY);
    EXPECT_EQ(seen, (std::vector<std::string>{"Copy Unit", "4 4", "2>2"}));
    const NoiseDesign& design = *DesignDialog_Design();
    EXPECT_EQ(design.units[1].pan, -40); // read back when tab 2 was left
    EXPECT_EQ(Tabs()->currentIndex(), 2);
    EXPECT_EQ(DesignDialog_CurrentUnit(), 2);
    EXPECT_EQ(design.units[2].enabled, 1);
    EXPECT_EQ(design.units[2].pan, 25);
    EXPECT_EQ(design.units[2].main_osc.frequency_hz, 330.0f);
    EXPECT_EQ(Text(1056), "25");
    EXPECT_EQ(Text(1005), "330.0");
    EXPECT_TRUE(Button(1021)->isChecked());
    EXPECT_TRUE(TabShowsEnabled(2));
    EXPECT_FALSE(TabShowsEnabled(1));
}

TEST_F(DesignDialogTest, CopyOntoTheShownTabDiscardsItsUnsavedEdits) {
    Start();
    DesignDialog_SelectTab(1);
    Type(1005, "612");
    DesignDialog_SelectTab(0); // unit 2 now holds 612 Hz, still disabled
    Type(1005, "999");         // an edit on tab 1, not taken over

    std::vector<std::string> seen;
    AnswerCopy(1, 0, true, &seen);
    DesignDialog_RunCommand(DESIGN_CMD_COPY);
    EXPECT_EQ(seen[2], "1>1");
    const NoiseDesign& design = *DesignDialog_Design();
    EXPECT_EQ(Tabs()->currentIndex(), 0);
    EXPECT_EQ(design.units[0].main_osc.frequency_hz, 612.0f);
    EXPECT_EQ(design.units[0].enabled, 0);
    EXPECT_EQ(Text(1005), "612.0");
    EXPECT_FALSE(Button(1021)->isChecked());
    EXPECT_FALSE(TabShowsEnabled(0));

    // Cancel changes nothing.
    Type(1005, "123");
    AnswerCopy(2, 0, false, &seen);
    DesignDialog_RunCommand(DESIGN_CMD_COPY);
    EXPECT_EQ(Text(1005), "123");
    EXPECT_EQ(design.units[0].main_osc.frequency_hz, 612.0f);
    EXPECT_EQ(design.units[0].main_osc.type, NOISE_WAVE_SINE);
}

} // namespace
} // namespace designtest
