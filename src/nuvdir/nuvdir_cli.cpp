#include "nuvdir/nuvdir_cli.h"

#include <filesystem>
#include <optional>
#include <ostream>

#include "nuvdir/import_command.h"
#include "nuvdir/text_util.h"

namespace nuvdir {
namespace {

constexpr const char* kVersion = "nuvdir (NUV) " NUV_VERSION;

constexpr const char* kUsage =
    "Usage: nuvdir import [--format vcard|csv|abook] [--into FILE.DIR] [--replace]\n"
    "                     [--international PREFIX|keep] [--dry-run] INPUT...\n"
    "       nuvdir --help | --version\n";

constexpr const char* kHelp =
    "nuvdir brings contacts into NUV's telephone directory files (.DIR).\n"
    "\n"
    "  import INPUT...   add the telephone numbers of vCard, CSV or abook files,\n"
    "                    one entry a number, to the directory file\n"
    "\n"
    "Options of import:\n"
    "  --format vcard|csv|abook  what the inputs are (default: from each file's\n"
    "                    name and first line); \"-\" reads standard input\n"
    "  --into FILE.DIR   the directory file (default: NUV.DIR in the programs'\n"
    "                    directory: $NUV_HOME, else beside nuvdir, else\n"
    "                    ~/.config/nuv, as nuvn(1) tells)\n"
    "  --replace         write only the imported entries\n"
    "  --international PREFIX  what a leading \"+\" becomes (default 00);\n"
    "                    \"keep\" writes the \"+\" as it is\n"
    "  --dry-run         print the entries instead of writing the file\n"
    "\n"
    "Reports go to standard error. Exit status: 0 done, 1 done but something\n"
    "was refused or left out, 2 a usage or file error (nothing changed).\n";

std::string findDirectoryFile(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (Upper(entry.path().filename().string()) == name) return entry.path().string();
    }
    return (fs::path(folder) / name).string();
}

// Takes "--name value" or "--name=value" at args[i].
std::optional<std::string> optionValue(const std::vector<std::string>& args, std::size_t& i,
                                       const std::string& name, bool& missing) {
    const std::string& arg = args[i];
    if (arg == name) {
        if (i + 1 >= args.size()) {
            missing = true;
            return std::nullopt;
        }
        return args[++i];
    }
    if (arg.starts_with(name + "=")) return arg.substr(name.size() + 1);
    return std::nullopt;
}

int usageError(std::ostream& err, const std::string& message) {
    err << "nuvdir: " << message << "\n" << kUsage;
    return 2;
}

int runImport(const std::vector<std::string>& args, const std::string& programDirectory,
              std::ostream& out, std::ostream& err) {
    ImportOptions options;
    bool dashes = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool missing = false;
        if (dashes || arg == "-" || !arg.starts_with("-")) {
            options.inputs.push_back(arg);
        } else if (arg == "--") {
            dashes = true;
        } else if (arg == "--replace") {
            options.replace = true;
        } else if (arg == "--dry-run") {
            options.dryRun = true;
        } else if (auto format = optionValue(args, i, "--format", missing)) {
            if (*format == "vcard") {
                options.format = InputFormat::kVcard;
            } else if (*format == "csv") {
                options.format = InputFormat::kCsv;
            } else if (*format == "abook") {
                options.format = InputFormat::kAbook;
            } else {
                return usageError(err, "unknown format \"" + *format + "\"");
            }
        } else if (auto into = optionValue(args, i, "--into", missing)) {
            options.into = *into;
        } else if (auto prefix = optionValue(args, i, "--international", missing)) {
            if (*prefix == "keep") {
                options.international.keepPlus = true;
            } else if (!prefix->empty() &&
                       prefix->find_first_not_of("0123456789") == std::string::npos) {
                options.international.digits = *prefix;
            } else {
                return usageError(err, "--international takes digits or \"keep\"");
            }
        } else if (missing) {
            return usageError(err, arg + " needs a value");
        } else {
            return usageError(err, "unknown option " + arg);
        }
    }
    if (options.inputs.empty()) return usageError(err, "import needs at least one input file");
    if (options.into.empty()) {
        if (programDirectory.empty())
            return usageError(err, "cannot find the program directory; name the file with --into");
        std::error_code ec;
        if (!options.dryRun) std::filesystem::create_directories(programDirectory, ec);
        options.into = findDirectoryFile(programDirectory, "NUV.DIR");
    }
    return RunImport(options, out, err);
}

}  // namespace

int RunNuvdir(const std::vector<std::string>& arguments, const std::string& programDirectory,
              std::ostream& out, std::ostream& err) {
    if (arguments.empty()) return usageError(err, "no command given");
    const std::string& command = arguments[0];
    if (command == "--help" || command == "-h") {
        out << kUsage << "\n" << kHelp;
        return 0;
    }
    if (command == "--version") {
        out << kVersion << "\n";
        return 0;
    }
    if (command == "import") return runImport(arguments, programDirectory, out, err);
    return usageError(err, "unknown command \"" + command + "\"");
}

}  // namespace nuvdir
