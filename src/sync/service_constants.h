#pragma once
// The service's constant texts, kept scrambled in the program and unscrambled just before use.

#include <cstddef>

namespace ks {

enum class ServiceText {
    kBaseAddress,  // the built-in service address, without a trailing "/"
    kUserAgent,
    kLogOnPath,
    kLogOffPath,
    kCountriesPath,
    kCategoriesPath,
    kTypesPath,
    kOverlayPath,
    kUploadPath,
};

// Unscrambles the text into destination (terminated, cut to destChars); returns destination.
char16_t* UnscrambleServiceText(ServiceText which, char16_t* destination, std::size_t destChars);

}  // namespace ks
