#pragma once
// Runs the program's modal dialogs. The Qt backend runs each in its own nested event loop;
// tests install a scripted runner that plays the user for each dialog in turn.

#include <QDialog>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

namespace ks {

class DialogRunner {
  public:
    virtual ~DialogRunner() = default;
    // Shows dialog modally and returns its end code.
    virtual int Run(QDialog& dialog) = 0;
};

// The real one: QDialog::exec.
class ExecDialogRunner final : public DialogRunner {
  public:
    int Run(QDialog& dialog) override;
};

// Plays one script per dialog, in order. A script acts on the shown dialog (clicks its
// controls) and normally ends it; a dialog left open is ended with kUnfinished. A dialog for
// which no script is queued is ended with kUnfinished at once.
class ScriptedDialogRunner final : public DialogRunner {
  public:
    static constexpr int kUnfinished = -1000;
    using Script = std::function<void(QDialog&)>;

    ScriptedDialogRunner();  // installs itself
    ~ScriptedDialogRunner() override;

    void Then(Script script) { scripts_.push_back(std::move(script)); }
    int Run(QDialog& dialog) override;

    // The object names of the dialogs run so far, in order.
    const std::vector<QString>& Shown() const { return shown_; }
    int Unscripted() const { return unscripted_; }
    int Pending() const { return static_cast<int>(scripts_.size()); }

  private:
    std::deque<Script> scripts_;
    std::vector<QString> shown_;
    int unscripted_ = 0;
    DialogRunner* previous_;
};

DialogRunner& CurrentDialogRunner();
// Installs runner (not owned); nullptr restores the exec runner.
void SetCurrentDialogRunner(DialogRunner* runner);

inline int RunModalDialog(QDialog& dialog) {
    return CurrentDialogRunner().Run(dialog);
}

}  // namespace ks
