#pragma once

// NUVN's window as the directory's tests run it: distinct colours, the
// entries in C:\NUV\TEST.DIR from the start, the banner's key already in the
// script, and run() going on until the script is used up.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/nuvn_window.h"

namespace nuvtest::directory {

constexpr int kGeneral = kDistinctColours.general;
constexpr int kHighlight = kDistinctColours.highlight;
constexpr int kEdit = kDistinctColours.edit;
constexpr int kHeader = kDistinctColours.header;
constexpr int kKeys = kDistinctColours.keys;
constexpr int kBar = kDistinctColours.bar;

constexpr const char* kDirectoryName = "TEST.DIR";

class DialerWindowRig : public NuvnWindowRig {
  public:
    explicit DialerWindowRig(const std::vector<std::string>& entries,
                             const nuv::Settings& settings = DistinctColourSettings()) {
        writeConfig(settings);
        writeDirectory(entries, kDirectoryName);
        // The key that ends the banner.
        keys().press("Space");
    }

    // Runs the dialer until the key script is used up.
    void run() {
        auto result = NuvnWindowRig::run();
        ASSERT_TRUE(result.inputExhausted) << "the dialer ended before the keys ran out";
    }
};

}  // namespace nuvtest::directory
