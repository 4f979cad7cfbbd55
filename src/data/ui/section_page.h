#pragma once
// Fifth page of the overlay property sheet, for section cameras: how often the speeding
// warning repeats inside a section, the sound at its end, and when monitoring gives up.

#include "data/ui/property_page.h"

class QComboBox;
class QLineEdit;

namespace ks {

inline constexpr int kSectionPageTemplate = 201;
inline constexpr int kRepeatCombo = 1084;
inline constexpr int kSectionTimeoutCombo = 1085;

class SectionPage final : public PropertyPage {
    Q_OBJECT
  public:
    explicit SectionPage(QWidget* parent);
    void Confirm() override;

  private:
    QComboBox* repeat_;
    QLineEdit* sound_;
    QComboBox* timeout_;
};

}  // namespace ks
