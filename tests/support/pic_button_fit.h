#pragma once
// What the label-fit tests share: the five languages, the build's language modules and pictures
// on a device of their own, and the measure of a picture button's text against its face.
#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "data/language_module.h"
#include "platform/text.h"
#include "platform/ui/screen_scale.h"
#include "support/temp_device_root.h"
#include "ui/app_state.h"
#include "ui/pic_button.h"

namespace ks::test {

struct Language {
    const char* name;
    std::int32_t id;
};
inline constexpr Language kLanguages[] = {{"English", kLanguageEnglish},
                                          {"German", kLanguageGerman},
                                          {"French", kLanguageFrench},
                                          {"Italian", kLanguageItalian},
                                          {"Dutch", kLanguageDutch}};
inline constexpr int kScales[] = {1, 2};

// The real pictures and language modules of the build in the program's folder, default settings
// and the picture-button class; skipped where the modules are not gathered.
class BuiltLanguagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string data = KERBSENTRY_BUILD_DATA_DIR;
        if (!std::filesystem::exists(data + "/Kerbsentry_D.lng")) {
            GTEST_SKIP() << "the language modules are not gathered in " << data;
        }
        root_.Fs().AddMount(kProgramFolder, data, true);
        AppSettings() = Settings{};
        RegisterPicButtonClass();
    }
    void TearDown() override {
        UnregisterPicButtonClass();
        ReleaseLanguageModule();
        AppSettings() = Settings{};
    }
    TempDeviceRoot root_;
};

// The build's module of the language, loaded afresh; 1 when it took.
inline int LoadBuiltModule(std::int32_t language) {
    ReleaseLanguageModule();
    return LoadLanguageModule(language, OwnTextModule());
}

// Runs check(language, scale, at) in every language, put in place by load (1 when it took), on
// every screen scale; at names the case ("German x2").
template <typename Load, typename Check>
void InEveryLanguageAndScale(Load load, Check check) {
    for (const Language& language : kLanguages) {
        ASSERT_EQ(load(language.id), 1) << language.name;
        for (int scale : kScales) {
            ScreenScaleScope fixed(scale);
            check(language, scale, std::string(language.name) + " x" + std::to_string(scale));
        }
    }
}

// Each misfit a failure of its own, so that one run names them all.
inline void ReportMisfits(const std::vector<std::string>& misfits) {
    for (const std::string& m : misfits) {
        ADD_FAILURE() << m;
    }
}

// The failures of one button: its text outside the inner face, over its picture, or cut.
inline std::vector<std::string> Misfits(QWidget* dialog, const std::string& where) {
    std::vector<std::string> misfits;
    for (PicButton* b : dialog->findChildren<PicButton*>()) {
        const QSize text = b->TextSize();
        if (text.isEmpty()) {
            continue;
        }
        const PicButtonGeometry g = b->Geometry();
        const QRect drawn(g.text.topLeft(), text);
        const PicButtonData* d = b->Data();
        const QRect picture(g.imageAt, QSize(d->imageWidth, d->imageHeight));
        const bool inside = g.inner.contains(drawn);
        const bool besidePicture = d->layout != kPicLayoutBeside || drawn.left() > picture.right();
        if (!inside || !besidePicture) {
            misfits.push_back(where + " button " + b->objectName().toStdString() + " \"" +
                              Utf16ToUtf8(b->Text()) + "\": text " + std::to_string(text.width()) +
                              " x " + std::to_string(text.height()) + " at " +
                              std::to_string(drawn.left()) + "," + std::to_string(drawn.top()) +
                              " in a face of " + std::to_string(g.inner.right() + 1) + " x " +
                              std::to_string(g.inner.bottom() + 1) + " (font " +
                              std::to_string(b->TextFont().pixelSize()) + " px)");
        }
    }
    return misfits;
}

}  // namespace ks::test
