#pragma once
// The files unit tests read as they lie in the source tree: fixtures of tests/data and the
// language modules of resources/lang.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace ks::test {

// The bytes of the file at path; one that cannot be read fails the test and reads empty.
inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_TRUE(in.good() || in.eof()) << path << ": cannot read";
    return bytes.str();
}

// A fixture, named by its path below tests/data ("navsim/drive.gpx").
inline std::string TestDataFile(const std::string& name) {
    return FileBytes(std::string(KERBSENTRY_TEST_DATA) + "/" + name);
}

// A language module of the source tree ("Kerbsentry_D.lng").
inline std::string SourceLanguageModule(const std::string& file) {
    return FileBytes(std::string(KERBSENTRY_TEST_DATA) + "/../../resources/lang/" + file);
}

}  // namespace ks::test
