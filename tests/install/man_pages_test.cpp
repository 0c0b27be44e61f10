// Every manual page in man/ (name.section, in the roff man macros) renders
// without a warning from man and groff, and says in its title line which
// page it is.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/real_binary.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> manPages() {
    std::vector<fs::path> pages;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(nuvtest::sourceDir() + "/man", ec)) {
        std::string extension = entry.path().extension().string();
        if (extension.size() == 2 && extension[1] >= '1' && extension[1] <= '9') {
            pages.push_back(entry.path());
        }
    }
    return pages;
}

// The first .TH line of a page.
std::string titleLine(const fs::path& page) {
    std::ifstream in(page);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".TH ", 0) == 0) return line;
    }
    return {};
}

TEST(ManPages, EachRendersWithoutWarnings) {
    if (nuvtest::runCommand("man --version >/dev/null 2>&1").exitCode != 0) {
        GTEST_SKIP() << "man is not installed";
    }
    std::vector<fs::path> pages = manPages();
    for (const char* name : {"nuvn.1", "nuvc.1", "nuvr.1", "nuvkeys.1", "nuv.5"}) {
        EXPECT_TRUE(fs::exists(nuvtest::sourceDir() + "/man/" + name)) << name;
    }
    for (const fs::path& page : pages) {
        SCOPED_TRACE(page.filename().string());
        std::string name = page.stem().string();
        std::string section = page.extension().string().substr(1);
        std::string upper;
        for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(titleLine(page).rfind(".TH " + upper + " " + section + " ", 0), 0u)
            << titleLine(page);

        // Warnings go to standard error; the page itself is thrown away.
        nuvtest::CommandResult rendered =
            nuvtest::runCommand("env LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l " +
                                nuvtest::shellQuoted(page.string()) + " 2>&1 >/dev/null");
        EXPECT_EQ(rendered.exitCode, 0);
        EXPECT_EQ(rendered.output, "");

        std::string text =
            nuvtest::shellOutput("env LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l " +
                                 nuvtest::shellQuoted(page.string()) + " 2>/dev/null");
        EXPECT_NE(text.find("NAME\n       " + name + " "), std::string::npos)
            << text.substr(0, 400);
    }
}

}  // namespace
