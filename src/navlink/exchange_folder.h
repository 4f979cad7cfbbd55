#pragma once
// Where the navigator's exchange lives on the device.

#include <string>
#include <string_view>

namespace ks {

// "\TomTom\", or on a smartphone without that folder "\<first root folder holding TomTom>\TomTom\".
std::u16string NavigatorRoot();
// NavigatorRoot() + "SdkFileCalls\".
std::u16string FileCallsFolder();
// 1 on the handheld platform when its type text names a smartphone, else 0.
int IsSmartphone();

// Creates the exchange folders when missing (failures ignored); returns the path of the
// exchange file name in them.
std::u16string PrepareExchangePath(std::string_view name);
// The path of an exchange file, without creating anything.
std::u16string ExchangePath(std::string_view name);

}  // namespace ks
