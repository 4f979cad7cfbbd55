#pragma once
// One page of the overlay property sheet: built from its template with the module's texts,
// told when it becomes the active page, and asked to write its controls into EditedType when
// the sheet is confirmed.

#include <QString>
#include <QWidget>

class QLineEdit;

namespace ks {

class PropertyPage : public QWidget {
    Q_OBJECT
  public:
    PropertyPage(QWidget* parent, int templateId);
    int TemplateId() const { return templateId_; }
    // True once the page has been shown: only such pages are written back.
    bool Shown() const { return shown_; }

    void Activate() {
        shown_ = true;
        OnActivate();
    }
    virtual void Confirm() = 0;

  protected:
    virtual void OnActivate() {}
    // Button "...": the file chooser for a sound, starting at the field's text; the chosen
    // file goes into the field and is played once.
    void ChooseSound(QLineEdit* field);
    // Call at the end of the derived constructor, once the controls exist.
    void TakeTexts();

  private:
    int templateId_;
    bool shown_ = false;
};

}  // namespace ks
