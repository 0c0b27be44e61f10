/*
 * Builds the bytes and settings that a test lays down before a program starts. Entries are
 * composed in fixed columns and then joined into a directory file, while settings go through the
 * program's own record encoder. The second set of settings is the first with some fields replaced.
 */
#include "support/nuv_files.h"

#include "config/config_record.h"
#include "entries/directory_table.h"

namespace nuvtest {

std::string nuvFile(std::string_view name) {
    return std::string(kProgramDir) + std::string(name);
}

std::string Entry(std::string_view initials, std::string_view name, std::string_view comment,
                  std::string_view number) {
    std::string entry(nuv::kEntryWidth, ' ');
    entry.replace(0, initials.size(), initials);
    // Offsets count from 0, so 6 is column 7 and 33 is column 34. A comment of more than 74 - 33 =
    // 41 characters would lengthen the entry.
    entry.replace(6, name.size(), name);
    entry.replace(33, comment.size(), comment);
    // Written last, so it wins over a long comment; an 8-character number starts at offset 66.
    entry.replace(nuv::kEntryWidth - number.size(), number.size(), number);
    return entry;
}

std::string PaddedEntry(std::string text) {
    text.resize(nuv::kEntryWidth, ' ');
    return text;
}

std::string DirectoryFile(const std::vector<std::string>& entries) {
    std::string file;
    for (const std::string& entry : entries) file += entry + "\r\n";
    return file;
}

std::string ConfigFile(const nuv::Settings& settings) {
    nuv::ConfigRecord record = nuv::EncodeRecord(settings);
    return std::string(record.begin(), record.end());
}

nuv::Settings ColourSetSettings() {
    nuv::Settings settings;
    nuv::ApplyColorSet(settings, nuv::kColorSet);
    settings.ToneFreq = 200;
    settings.SysTime = 0;
    settings.LogCall = 0;
    settings.DirFile = "NUV.DIR";
    settings.DialCommand = "ATDT";
    settings.BaudRate = "1200";
    settings.LogType = "Both";
    return settings;
}

nuv::Settings DistinctColourSettings() {
    nuv::Settings settings = ColourSetSettings();
    nuv::ApplyColorSet(settings, kDistinctColours);
    settings.ToneFreq = 800;
    settings.DirFile = "TEST.DIR";
    settings.ModemInit = " ";
    return settings;
}

}  // namespace nuvtest
