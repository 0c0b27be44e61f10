/*
 * Turns the argument list into a call of one of the four commands. RunNuvdir picks the command
 * from the first argument and passes the whole list on, so each run function starts parsing at
 * index 1. These check options and file counts before any directory file is opened, and report
 * mistakes through usageError, whose 2 becomes the exit status. Values for options are fetched by
 * optionValue, which may move the caller's loop index.
 */
#include "nuvdir/nuvdir_cli.h"

#include <filesystem>
#include <optional>
#include <ostream>

#include "nuvdir/directory_check.h"
#include "nuvdir/export_command.h"
#include "nuvdir/import_command.h"
#include "nuvdir/sort_command.h"
#include "nuvdir/text_util.h"

namespace nuvdir {
namespace {

// Joined by the compiler from adjacent literals, so NUV_VERSION has to be a string literal.
constexpr const char* kVersion = "nuvdir (NUV) " NUV_VERSION;

// Printed after every usage error and at the top of --help.
constexpr const char* kUsage =
    "Usage: nuvdir import [--format vcard|csv|abook] [--into FILE.DIR] [--replace]\n"
    "                     [--international PREFIX|keep] [--dry-run] INPUT...\n"
    "       nuvdir export [--format vcard|csv] FILE.DIR\n"
    "       nuvdir check FILE.DIR...\n"
    "       nuvdir sort [--dry-run] FILE.DIR\n"
    "       nuvdir --help | --version\n";

// The defaults named here are set elsewhere: "00" in InternationalPrefix, NUV.DIR in runImport.
// Change them together.
constexpr const char* kHelp =
    "nuvdir brings contacts into NUV's telephone directory files (.DIR) and out.\n"
    "\n"
    "  import INPUT...   add the telephone numbers of vCard, CSV or abook files,\n"
    "                    one entry a number, to the directory file\n"
    "  export FILE.DIR   write the entries as UTF-8 vCard 4.0 (or, with --format\n"
    "                    csv, CSV with a header row) to standard output\n"
    "  check FILE.DIR... report, with line numbers, what the programs will do\n"
    "                    differently from what the file seems to say\n"
    "  sort FILE.DIR     sort the entries by name as the editor's Sort does\n"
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
    "Reports go to standard error (check's to standard output). Exit status:\n"
    "0 done (check: clean), 1 done but something was refused or left out\n"
    "(check: something reported), 2 a usage or file error (nothing changed).\n";

// Finds a file whatever the case of its name, so an existing "nuv.dir" is used rather than a
// second "NUV.DIR" created beside it. `name` must be upper case, as it is compared with the
// upper-cased file name. With no match the plain path is returned, ready for a new file.
std::string findDirectoryFile(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // With the error code passed, a folder that cannot be opened gives an empty loop instead of an
    // exception.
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
            // Tells "option given without a value" apart from "some other argument"; both return
            // nullopt.
            missing = true;
            return std::nullopt;
        }
        // Moves the caller's index on to the value, so that the loop's own ++i then steps past it.
        // The next argument is taken whatever it looks like: "--into --replace" names a file
        // called "--replace".
        return args[++i];
    }
    // Only the first '=' separates, so "--into=a=b" gives "a=b". The index stays, as the value is
    // in the same argument.
    if (arg.starts_with(name + "=")) return arg.substr(name.size() + 1);
    return std::nullopt;
}

// Returns the exit status for usage errors, so that callers can report and return in one
// statement.
int usageError(std::ostream& err, const std::string& message) {
    err << "nuvdir: " << message << "\n" << kUsage;
    return 2;
}

int runImport(const std::vector<std::string>& args, const std::string& programDirectory,
              const std::string& ldistCode, std::ostream& out, std::ostream& err) {
    ImportOptions options;
    options.ldistCode = ldistCode;
    bool dashes = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool missing = false;
        // Tested first, so that after "--" even "--replace" is an input, and a lone "-" (standard
        // input) is not taken for an option.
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
                // Takes precedence over the digits, which keep their default and are not used by
                // MakeDialable while keepPlus is set.
                options.international.keepPlus = true;
            } else if (!prefix->empty() &&
                       prefix->find_first_not_of("0123456789") == std::string::npos) {
                // Digits only, because they are put in front of the number without a further
                // check: "011" passes, "+" or an empty value does not.
                options.international.digits = *prefix;
            } else {
                return usageError(err, "--international takes digits or \"keep\"");
            }
        } else if (missing) {
            // An option at the very end of the list falls through all the optionValue tests with
            // `missing` set; this must come before the unknown-option branch, which would
            // otherwise give the wrong message.
            return usageError(err, arg + " needs a value");
        } else {
            return usageError(err, "unknown option " + arg);
        }
    }
    if (options.inputs.empty()) return usageError(err, "import needs at least one input file");
    if (options.into.empty()) {
        // The program directory matters only when --into is absent, so an empty one is no error
        // earlier.
        if (programDirectory.empty())
            return usageError(err, "cannot find the program directory; name the file with --into");
        std::error_code ec;
        // The save needs the folder to exist; a dry run leaves the disk alone.
        if (!options.dryRun) std::filesystem::create_directories(programDirectory, ec);
        options.into = findDirectoryFile(programDirectory, "NUV.DIR");
    }
    return RunImport(options, out, err);
}

// Unlike import it knows no "--" and no standard input: a lone "-" is an unknown option, and a
// file name starting with '-' has to be written as "./-name".
int runExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    OutputFormat format = OutputFormat::kVcard;
    std::vector<std::string> files;
    for (std::size_t i = 1; i < args.size(); ++i) {
        bool missing = false;
        if (auto value = optionValue(args, i, "--format", missing)) {
            if (*value == "vcard") {
                format = OutputFormat::kVcard;
            } else if (*value == "csv") {
                format = OutputFormat::kCsv;
            } else {
                return usageError(err, "export writes vcard or csv, not \"" + *value + "\"");
            }
        } else if (missing) {
            return usageError(err, args[i] + " needs a value");
        } else if (args[i].starts_with("-")) {
            return usageError(err, "unknown option " + args[i]);
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 1) return usageError(err, "export takes one directory file");
    return RunExport(files[0], format, out, err);
}

int runCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // The command itself is args[0], so fewer than two arguments means no file.
    if (args.size() < 2) return usageError(err, "check needs at least one directory file");
    int status = 0;
    // All arguments are looked at before the first check runs, so a mistyped option gives no
    // partial report.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].starts_with("-")) return usageError(err, "unknown option " + args[i]);
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        int reports = CheckDirectoryFile(args[i], out, err);
        // A negative count means the file could not be checked. The status keeps the worst result
        // while the remaining files are still checked: counts of 3, -1 and 2 give 1, then 2, and
        // stay at 2.
        if (reports < 0) status = 2;
        if (reports > 0 && status == 0) status = 1;
    }
    return status;
}

int runSort(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool dryRun = false;
    std::vector<std::string> files;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--dry-run") {
            dryRun = true;
        } else if (args[i].starts_with("-")) {
            return usageError(err, "unknown option " + args[i]);
        } else {
            files.push_back(args[i]);
        }
    }
    // Exactly one file, as the sort rewrites it in place.
    if (files.size() != 1) return usageError(err, "sort takes one directory file");
    return RunSort(files[0], dryRun, out, err);
}

}  // namespace

int RunNuvdir(const std::vector<std::string>& arguments, const std::string& programDirectory,
              std::ostream& out, std::ostream& err, const std::string& ldistCode) {
    // The list starts with the command, without the program's own name.
    if (arguments.empty()) return usageError(err, "no command given");
    const std::string& command = arguments[0];
    if (command == "--help" || command == "-h") {
        // Requested help is output, so it goes to `out`; the usage after an error goes to `err`.
        // It is recognised only as the first argument.
        out << kUsage << "\n" << kHelp;
        return 0;
    }
    if (command == "--version") {
        out << kVersion << "\n";
        return 0;
    }
    if (command == "import") return runImport(arguments, programDirectory, ldistCode, out, err);
    if (command == "export") return runExport(arguments, out, err);
    if (command == "check") return runCheck(arguments, out, err);
    if (command == "sort") return runSort(arguments, out, err);
    return usageError(err, "unknown command \"" + command + "\"");
}

}  // namespace nuvdir
