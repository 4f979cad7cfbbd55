#pragma once
// What the transport and protocol tests share: a fresh device root (and so a fresh registry),
// a scripted internet, recorded message boxes and a settings record with empty lists.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "data/settings.h"
#include "platform/registry.h"
#include "support/recording_message_boxes.h"
#include "support/temp_device_root.h"
#include "sync/fake_internet_session.h"
#include "sync/http_client.h"

namespace ks::test {

inline constexpr char kTestBase[] = "http://127.0.0.1:9/svc";

class SyncTest : public ::testing::Test {
  protected:
    SyncTest();
    ~SyncTest() override;

    // Replies by the request's path after the base (query included), matched by prefix; the
    // longest matching key wins. Unknown paths get a 404 page.
    void Serve(std::map<std::string, FakeReply> replies);
    // The path and query of request i after the base.
    std::string PathOf(std::size_t i) const;
    bool Open();

    TempDeviceRoot root;
    FakeInternet net;
    RecordingMessageBoxes boxes;
    Settings settings{};
    std::map<std::string, FakeReply> replies_;
};

FakeReply Ok(std::string body);

// A case's legend as a test name: letters and digits, each other run one underscore.

// A whole overlay file of records simple POIs from this longitude on, as the reader takes it.
std::string OverlayBytes(std::int32_t longitude, int records = 1);
// A whole 24-bit bitmap of side x side pixels of one colour.
std::string BitmapBytes(int side = 2, std::uint8_t shade = 0x80);

}  // namespace ks::test
