#pragma once
// First page of the overlay property sheet: whether the overlay's POIs are detected, and in
// which angle around the heading.

#include "data/ui/property_page.h"

class QCheckBox;
class QComboBox;

namespace ks {

inline constexpr int kDetectionPageTemplate = 106;
inline constexpr int kDetectCheckBox = 1024;
inline constexpr int kDetectionAngleCombo = 1003;

class DetectionPage final : public PropertyPage {
    Q_OBJECT
  public:
    explicit DetectionPage(QWidget* parent);
    void Confirm() override;

  private:
    void OnDetectClicked();

    QCheckBox* detect_;
    QComboBox* angle_;
};

}  // namespace ks
