/*
 * Routes modal dialogs through one process-wide pointer; while it is null, a static exec runner
 * serves. A scripted runner saves the pointer when built and puts it back when destroyed, so
 * nested ones must end in reverse order.
 */
#include "platform/ui/dialog_runner.h"

namespace ks {
namespace {
DialogRunner* g_runner = nullptr;
}

int ExecDialogRunner::Run(QDialog& dialog) {
    return dialog.exec();
}

ScriptedDialogRunner::ScriptedDialogRunner() : previous_(g_runner) {
    g_runner = this;
}

ScriptedDialogRunner::~ScriptedDialogRunner() {
    g_runner = previous_;
}

int ScriptedDialogRunner::Run(QDialog& dialog) {
    shown_.push_back(dialog.objectName());
    bool finished = false;
    int code = kUnfinished;
    // Catches the end code when the script ends the dialog. The lambda refers to locals of this
    // call, so the connection is cut before returning.
    const QMetaObject::Connection connection =
        QObject::connect(&dialog, &QDialog::finished, &dialog, [&](int result) {
            finished = true;
            code = result;
        });
    dialog.show();
    if (scripts_.empty()) {
        ++unscripted_;
    } else {
        // Taken off the queue before it runs, so a dialog opened from inside the script gets the
        // next one.
        Script script = std::move(scripts_.front());
        scripts_.pop_front();
        script(dialog);
    }
    if (!finished) {
        dialog.done(kUnfinished);
        code = kUnfinished;
    }
    QObject::disconnect(connection);
    return code;
}

DialogRunner& CurrentDialogRunner() {
    static ExecDialogRunner exec;
    return g_runner != nullptr ? *g_runner : exec;
}

void SetCurrentDialogRunner(DialogRunner* runner) {
    g_runner = runner;
}

}  // namespace ks
