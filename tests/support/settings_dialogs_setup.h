#pragma once
// What the tests of the settings dialogs set up alike: the menus' pictures in the program
// folder, the picture-button class, the English texts and the dialogs registered.
#include "app/settings_dialogs.h"
#include "data/language_module.h"
#include "support/app_fixture.h"
#include "ui/pic_button.h"

namespace ks::test {

// UnregisterSettingsDialogs and UnregisterPicButtonClass undo it.
inline void SetUpSettingsDialogs(AppFixture& files) {
    for (int id : {212, 213, 211, 216, 101, 219, 220, 221, 222, 218, 223, 214, 172}) {
        files.PutIcon(id);
    }
    RegisterPicButtonClass();
    LoadLanguageModule(kLanguageEnglish, OwnTextModule());
    RegisterSettingsDialogs();
}

}  // namespace ks::test
