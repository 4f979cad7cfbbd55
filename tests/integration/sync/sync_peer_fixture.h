#pragma once
// The program's synchronisation against a real spotbank-sim on loopback: a fresh device root
// with a map folder, recorded message boxes, and a settings record with the example account.

#include <gtest/gtest.h>

#include <string>

#include "data/settings.h"
#include "spotbank_peer.h"
#include "support/recording_message_boxes.h"
#include "support/temp_device_root.h"

namespace ks::test {

inline constexpr char16_t kMapFolder[] = u"\\Maps\\Germany\\";

class SyncPeerTest : public ::testing::Test {
  protected:
    SyncPeerTest();
    ~SyncPeerTest() override;
    // Starts the service (the example seed) and points the program at it.
    void StartService(bool https = false);
    bool Open();

    TempDeviceRoot root;
    RecordingMessageBoxes boxes;
    SpotbankPeer service;
    Settings settings{};
};

}  // namespace ks::test
