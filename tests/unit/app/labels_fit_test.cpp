// Every picture-button label of the menus, and the disclaimer's texts, in every language the
// program ships, whole inside its button on the 240 x 320 screen and on the 480 x 640 one.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/disclaimer.h"
#include "app/menus.h"
#include "app/pic_button.h"
#include "data/language_module.h"
#include "data/string_table.h"
#include "pic_button_fit.h"
#include "platform/text.h"
#include "platform/ui/screen_scale.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

using test::kLanguages;
using test::kScales;
using test::Language;
using test::Misfits;

using LabelsFit = test::BuiltLanguagesTest;

// Builds the menus anew for each pair of language and scale, because both texts and sizes are
// taken while a menu is being built. The misfits are gathered with language, scale and menu in
// their text and reported at the end, so one run names them all.
TEST_F(LabelsFit, EveryMenuButtonInEveryLanguage) {
    std::vector<std::string> misfits;
    for (const Language& language : kLanguages) {
        // The module of the round before is released first, so no two are loaded at once.
        ReleaseLanguageModule();
        ASSERT_EQ(LoadLanguageModule(language.id, OwnTextModule()), 1) << language.name;
        for (int scale : kScales) {
            ScreenScaleScope fixed(scale);
            const std::string at = std::string(language.name) + " x" + std::to_string(scale);
            // The two parameters give different labels on the last button, Exit at start-up and
            // Back in the reopened menu, and both have to fit.
            for (std::intptr_t parameter : {kMenuFromStartUp, kMenuFromSecondCopy}) {
                MainMenu menu(parameter);
                ASSERT_TRUE(menu.Built());
                for (auto& m : Misfits(&menu, at + " main menu")) {
                    misfits.push_back(m);
                }
                // Built while the main menu is still alive, as it is its parent.
                SettingsMenu settings(&menu);
                for (auto& m : Misfits(&settings, at + " settings menu")) {
                    misfits.push_back(m);
                }
            }
        }
    }
    for (const std::string& m : misfits) {
        ADD_FAILURE() << m;
    }
}

TEST_F(LabelsFit, DisclaimerTextsStayOnTheScreen) {
    for (int scale : kScales) {
        ScreenScaleScope fixed(scale);
        SCOPED_TRACE("x" + std::to_string(scale));
        // Created after the factor is fixed, so that its layout is made for this scale.
        Disclaimer disclaimer;
        QWidget* client = disclaimer.findChild<QWidget*>("client");
        ASSERT_NE(client, nullptr);
        // The client area of the device screen below the title strip.
        const QRect screen(0, 0, kBaseScreenWidth * scale, kBaseScreenHeight * scale - Px(26));
        for (QLabel* label : client->findChildren<QLabel*>()) {
            // The place is taken as lying in the client area, the same origin the screen rectangle
            // uses.
            const QRect place = label->geometry();
            EXPECT_TRUE(screen.contains(place))
                << label->objectName().toStdString() << " at " << place.x() << "," << place.y()
                << " " << place.width() << " x " << place.height();
            // For text, the height its wrapped lines need at the given width must not exceed the
            // label's own height. A label with a picture has no lines to wrap and is left out.
            if (label->pixmap().isNull()) {
                EXPECT_LE(label->heightForWidth(place.width()), place.height())
                    << label->objectName().toStdString() << " cut at the bottom";
            }
        }
        auto* box = client->findChild<QCheckBox*>(QString::number(kAcceptCheckBox));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(screen.contains(box->geometry()));
        // The size hint covers the check mark and the whole text; a box narrower than that would
        // cut the text off.
        EXPECT_LE(box->sizeHint().width(), box->width()) << "the box's text cut";
    }
}

}  // namespace
}  // namespace ks
