#pragma once
// The pages of the first, speeding and last warnings: lead time and sound of the page's slot,
// with the check box that turns the first or last warning on, or the speed limit on the
// speeding page.

#include "data/ui/property_page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ks {

inline constexpr int kFirstWarningPageTemplate = 107;
inline constexpr int kLastWarningPageTemplate = 108;
inline constexpr int kSpeedWarningPageTemplate = 109;
inline constexpr int kLeadTimeCombo = 1007;
inline constexpr int kSpeedLimitCombo = 1008;
inline constexpr int kSoundField = 1010;
inline constexpr int kSoundButton = 1012;
inline constexpr int kGiveWarningCheckBox = 1033;
inline constexpr int kSpeedLimitLabel = 1035;
inline constexpr int kSpeedUnitText = 1038;

class WarningPage final : public PropertyPage {
    Q_OBJECT
  public:
    WarningPage(QWidget* parent, int templateId, int slot);
    void Confirm() override;

  protected:
    void OnActivate() override;

  private:
    void ApplyGiveRule();
    void ApplySpeedLimitRule();

    int slot_;
    QCheckBox* give_ = nullptr;
    QComboBox* speedLimit_ = nullptr;
    QLabel* speedLimitLabel_ = nullptr;
    QComboBox* leadTime_;
    QLineEdit* sound_;
    QPushButton* soundButton_;
};

}  // namespace ks
