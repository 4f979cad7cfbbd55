#pragma once
// Warning windows without a screen: they keep the state a real set would have and record every
// call, for tests and the headless drive tool.

#include <functional>
#include <vector>

#include "detect/warning_windows.h"

namespace ks {

class RecordingWarningWindows final : public WarningWindows {
  public:
    enum class Call {
        kCreate,
        kDestroy,
        kMove,
        kShow,
        kHide,
        kProgress,
        kInfo,
        kSection,
        kInvalidate,
        kRepaint
    };
    struct Event {
        Call call;
        WarningWindow window;
    };
    struct State {
        bool exists = false;
        bool visible = false;
        WindowHandle owner = 0;
        WindowPlace place;
        int invalidations = 0;
    };

    void Create(WarningWindow window, WindowHandle owner, const WindowPlace& place) override;
    bool Exists(WarningWindow window) const override;
    void Destroy(WarningWindow window) override;
    void Move(WarningWindow window, const WindowPlace& place) override;
    void Show(WarningWindow window) override;
    void Hide(WarningWindow window) override;
    bool IsVisible(WarningWindow window) const override;
    void SetProgress(int percent) override;
    void SetInfo(const InfoScreenData& data) override;
    void SetSection(const SectionScreenData& data) override;
    void Invalidate(WarningWindow window) override;
    void RepaintNow(WarningWindow window) override;

    const State& StateOf(WarningWindow window) const { return states_[Slot(window)]; }
    int Progress() const { return progress_; }
    const InfoScreenData& Info() const { return info_; }
    const SectionScreenData& Section() const { return section_; }
    const std::vector<Event>& Events() const { return events_; }
    void ClearEvents() { events_.clear(); }
    // Without a list of calls (a set that lives for a whole run keeps only the state).
    void SetKeepEvents(bool keep) { keepEvents_ = keep; }
    // Called after every recorded call.
    void SetListener(std::function<void(const Event&)> listener) {
        listener_ = std::move(listener);
    }

  private:
    static int Slot(WarningWindow window) { return static_cast<int>(window); }
    void Record(Call call, WarningWindow window);

    State states_[kWarningWindowCount];
    int progress_ = 0;
    InfoScreenData info_;
    SectionScreenData section_;
    std::vector<Event> events_;
    bool keepEvents_ = true;
    std::function<void(const Event&)> listener_;
};

}  // namespace ks
