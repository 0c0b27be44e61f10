/*
 * Walks a directory file line by line, with the line reader that LossOnLoad also uses, and reports
 * what would be lost or shown differently. CheckDirectoryFile keeps two views of a line: `raw`,
 * cut from the file's bytes, for the length, line-end and byte checks, and `entry`, the reader's
 * text, for the number. The lines are counted first, because the report on too many entries names
 * the last one. The `numbers` map lives across lines to find repeats.
 */
#include "nuvdir/directory_check.h"

#include <map>
#include <optional>
#include <ostream>

#include "entries/directory_lines.h"
#include "entries/directory_table.h"
#include "entries/entry_format.h"
#include "nuvdir/host_directory_file.h"
#include "nuvdir/text_codec.h"

namespace nuvdir {
namespace {

// The length of a UTF-8 sequence of two or more bytes starting at `at`, or 0.
std::size_t utf8SequenceAt(std::string_view text, std::size_t at) {
    // The high bits of the lead byte give the length: 0xC3 shifted right by 5 is 0x6, so two
    // bytes. ASCII and continuation bytes fit no pattern and give 0.
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = (lead >> 5) == 0x6    ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || at + length > text.size()) return 0;
    // A lead byte alone proves little in code page 437 text, so the whole sequence has to be
    // valid: 0xC3 0xA9 gives 2, 0xC3 before a blank gives 0.
    return IsUtf8(text.substr(at, length)) ? length : 0;
}

}  // namespace

int CheckDirectoryFile(const std::string& path, std::ostream& out, std::ostream& err) {
    std::string error;
    std::optional<std::string> bytes = ReadHostFile(path, error);
    if (!bytes) {
        err << "nuvdir: " << path << ": " << error << "\n";
        return -1;
    }
    const int capacity = nuv::kNonResidentSlots - 7;
    int reports = 0;
    auto report = [&](int64_t line, const std::string& text) {
        out << path << ":" << line << ": " << text << "\n";
        ++reports;
    };

    nuv::MemoryBytes counted(*bytes);
    const int64_t lines = nuv::CountDirectoryLines(counted);
    nuv::MemoryBytes source(*bytes);
    std::map<std::string, int64_t> numbers;
    int64_t line = 1;
    while (true) {
        // The whole line, as the reader sees it, for the byte checks.
        std::size_t start = source.position();
        // A new reader for each line takes up where `source` stands, so `start` and length() mark
        // out that line's bytes.
        nuv::DirectoryLineReader<nuv::MemoryBytes> reader(source);
        std::string_view entry = reader.nextLine();
        std::string_view raw = std::string_view(*bytes).substr(start, reader.length());
        // A file that ends right after a line end leaves one empty read here, which is no line. An
        // empty line ended by Ctrl-Z is one and goes on to the checks.
        bool atEnd = reader.ended() && raw.empty() && reader.end() == nuv::LineEnd::kEndOfData;
        if (atEnd) break;

        if (line == capacity + 1)
            report(line, "past the " + std::to_string(capacity) + " entries nuvn loads: lines " +
                             std::to_string(line) + " to " + std::to_string(lines) +
                             " are not loaded, and are lost at its next save");
        // Lines past the capacity are only stepped over; the single report above covers them all.
        if (line > capacity) {
            if (reader.ended()) break;
            ++line;
            continue;
        }
        if (raw.size() > static_cast<std::size_t>(nuv::kEntryWidth)) {
            report(line, std::to_string(raw.size()) +
                             " characters: the programs keep the first 74 and lose the rest at "
                             "the next save");
        } else if (nuv::IsBlank(raw) && reader.end() != nuv::LineEnd::kCtrlZ) {
            report(line, "blank line: shows as an empty entry and is dropped at the next save");
        } else if (raw.size() < static_cast<std::size_t>(nuv::kEntryWidth) && !raw.empty()) {
            report(line, std::to_string(raw.size()) +
                             " characters, not 74: the programs pad it with blanks");
        }
        // A lone LF stays inside `raw`, so a file with LF ends only arrives here as one long line
        // and gets one such report.
        if (std::size_t lf = raw.find('\n'); lf != std::string_view::npos)
            report(line, "LF without CR at column " + std::to_string(lf + 1) +
                             ": the programs end lines only at CR, so this and what follows "
                             "are one line");
        if (std::size_t nul = raw.find('\0'); nul != std::string_view::npos)
            report(line, "NUL byte at column " + std::to_string(nul + 1) + ": shows as a blank");
        for (std::size_t i = 0; i < raw.size(); ++i) {
            // The bytes 0xC3 0xA9, which are é in UTF-8, show as ├⌐. Only the first such sequence
            // of a line is reported.
            if (std::size_t n = utf8SequenceAt(raw, i)) {
                report(line, "bytes at column " + std::to_string(i + 1) + " look like UTF-8 (" +
                                 std::string(raw.substr(i, n)) +
                                 "): the programs show them as code page 437 (" +
                                 Cp437ToUtf8(raw.substr(i, n)) + ")");
                break;
            }
        }
        if (reader.end() == nuv::LineEnd::kCr)
            report(line, "CR without LF: the programs read it, other programs may not");
        if (reader.end() == nuv::LineEnd::kEndOfData && !raw.empty())
            report(line, "no line end: the programs read it and the next save adds CR LF");
        if (reader.end() == nuv::LineEnd::kCtrlZ) {
            std::size_t rest = bytes->size() - source.position();
            report(line, "Ctrl-Z at column " + std::to_string(raw.size() + 1) +
                             ": the data ends here" +
                             (rest > 0 ? "; the " + std::to_string(rest) +
                                             " bytes after it are not read and are lost at the "
                                             "next save"
                                       : "; the programs load a blank entry for it"));
        }

        if (!nuv::IsBlank(entry)) {
            std::string padded(entry);
            // Gives the entry its full width, so that the number's columns exist even when the
            // line is short; a longer one is cut. The blanks added to a short line come after its
            // number.
            padded.resize(nuv::kEntryWidth, ' ');
            std::string number = nuv::NumberOfEntry(padded);
            std::string_view field = std::string_view(padded).substr(nuv::kNumberColumns.offset);
            std::size_t first = field.find_first_not_of(' ');
            std::size_t last = field.find_last_not_of(' ');
            // Blanks around the number are trimmed first, so only those between its characters
            // count: `555 1234` is reported, `5551234` is not.
            if (first != std::string_view::npos &&
                field.substr(first, last - first + 1).find(' ') != std::string_view::npos) {
                report(line, "blank inside the number \"" +
                                 Cp437ToUtf8(field.substr(first, last - first + 1)) +
                                 "\": the dialer dials only \"" + Cp437ToUtf8(number) + "\"");
            }
            if (number.empty()) {
                report(line,
                       "ends in a blank: the dialer dials what follows the last blank, "
                       "here nothing");
            } else {
                auto [seen, fresh] = numbers.emplace(number, line);
                if (!fresh)
                    report(line, "the number " + Cp437ToUtf8(number) + " is also on line " +
                                     std::to_string(seen->second));
            }
        }
        if (reader.ended()) break;
        ++line;
    }
    return reports;
}

}  // namespace nuvdir
