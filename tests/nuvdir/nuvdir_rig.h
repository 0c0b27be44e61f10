#pragma once

// Runs nuvdir in-process on a scratch program directory.
//
//   NuvdirRig rig;
//   rig.write("in.vcf", nuvtest::Crlf("BEGIN:VCARD\n...END:VCARD\n"));
//   EXPECT_EQ(rig.run({"import", rig.path("in.vcf")}), 0) << rig.err;
//   EXPECT_EQ(rig.read("NUV.DIR"), nuvtest::DirectoryFile({...}));

#include <sstream>
#include <string>
#include <vector>

#include "nuvdir/nuvdir_cli.h"
#include "support/real_binary.h"

namespace nuvtest {

// The text with every LF made CR LF, as most exporters write vCards and CSV.
inline std::string Crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

class NuvdirRig {
  public:
    int run(const std::vector<std::string>& arguments) {
        std::ostringstream o, e;
        int status = nuvdir::RunNuvdir(arguments, home.path(), o, e, ldistCode);
        out = o.str();
        err = e.str();
        return status;
    }
    std::string path(const std::string& name) const { return home.path() + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const { home.write(name, bytes); }
    std::string read(const std::string& name) const { return home.read(name); }

    ScratchHome home;
    std::string ldistCode;  // as NUV.CNF would give it
    std::string out;
    std::string err;
};

}  // namespace nuvtest
