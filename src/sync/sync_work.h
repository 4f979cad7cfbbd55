#pragma once
// The two kinds of work behind the Synchronize dialog, free of any window: the refresh of the
// catalogue and the synchronisation of the map's overlays. The progress dialog and the sync
// tool show what they report.

#include <cstdint>
#include <string_view>

#include "data/overlay_tree.h"
#include "data/text_ids.h"
#include "platform/message_box.h"
#include "sync/service_requests.h"

namespace ks {

struct Settings;

// A status line and a progress bar; the status is shown at once, as the work blocks.
class SyncProgress : public ProgressBar {
  public:
    virtual void SetStatusText(std::u16string_view text) = 0;
};

// Log on, the three lists, missing images, the merge; on 0 the new lists replace those of
// settings. The result code of the last request (-2 when no session opened); messages shown.
[[nodiscard]] int RefreshWork(Settings& settings, SyncProgress& progress, WindowHandle owner,
                              std::u16string_view versionText);
// Log on, upload the map's recorded POIs, download the checked overlays of tree for country.
[[nodiscard]] int SynchronizingWork(Settings& settings, SyncProgress& progress, WindowHandle owner,
                                    std::int32_t countryID, const OverlayTree& tree,
                                    std::u16string_view versionText);
// Every checked overlay item of the tree in display order; the first failure stops the walk.
[[nodiscard]] int DownloadCheckedOverlays(const OverlayTree& tree, const Settings& settings,
                                          std::int32_t countryID, SyncProgress& progress);

}  // namespace ks
