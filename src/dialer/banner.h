#pragma once

#include <array>
#include <string>

#include "dialer/dialer_profile.h"

namespace nuv {

struct Dialer;

// The banner the window is built from: a title line (80 characters in NUVN,
// 79 in NUVR) and nine lines of 80 forming a single-line box with the
// program's name and logo inside.
constexpr int kBannerLines = 10;
std::array<std::string, kBannerLines> BannerLines(const DialerProfile& profile);

// NUVN: the banner on rows 15 to 24 and "Press Any Key ..." on row 25.
void DrawBanner(Dialer& dialer);

}  // namespace nuv
