/*
 * Turns the command tail into the start-up values, settings and directory table a dialer works
 * with. GroupA stores the tail that GroupB and GroupC read, so it has to run before them, and
 * GroupD needs the DirPath that GroupC builds. The results of GroupB and GroupC have opposite
 * senses: true from the first, but false from the second, means that a message was printed instead
 * of going on.
 */
#include "dialer/startup.h"

#include "config/config_file.h"
#include "console/text.h"
#include "directory/directory_file.h"

namespace nuv {
std::string NormalizeCommandTail(std::string_view rawTail) {
    // A tail of nothing but blanks and tabs gives npos, on which substr would throw, so it becomes
    // an empty string.
    std::size_t start = rawTail.find_first_not_of(" \t");
    return UpperCopy(start == std::string_view::npos ? "" : rawTail.substr(start));
}

bool HasOption(std::string_view tail, std::string_view option) {
    return tail.find(option) != std::string_view::npos;
}

std::string SyntaxText(const DialerProfile& profile) {
    std::string text;
    for (std::string_view line : profile.syntaxLines) {
        text.append(line);
        text.append("\r\n");
    }
    return text;
}

std::string ApplyFileNameRules(std::string_view given) {
    std::string name(TrimBlanksAndNuls(given));
    if (name.find('.') == std::string::npos) name += ".DIR";
    std::size_t lastBackslash = name.rfind('\\');
    if (lastBackslash != std::string::npos) name.erase(0, lastBackslash + 1);
    std::size_t dot = name.find('.');
    // The dot's index equals the length of the base, so up to 8 characters pass. "C:\X\PHONE" is
    // cut to "PHONE.DIR": dot 5, 9 - 5 = 4, kept. A nine-letter base has its dot at 9, and 10 > 9
    // gives NEW.DIR.
    bool baseTooLong = dot == std::string::npos || dot + 1 > 9;
    bool extensionNotThree = dot == std::string::npos || name.size() - dot != 4;
    if (baseTooLong || extensionNotThree) return "NEW.DIR";
    return name;
}

void GroupA(Dialer& dialer) {
    StartupValues& values = dialer.startup;
    values.commandTail = NormalizeCommandTail(dialer.dos.commandTail());
    // The tail is already in upper case here, so "/b" counts too.
    values.BlackWhite = HasOption(values.commandTail, "/B") ? -1 : 0;
    values.ToggleTime = HasOption(values.commandTail, "/T") ? -1 : 0;
}

bool GroupB(Dialer& dialer) {
    const std::string& tail = dialer.startup.commandTail;
    if (!HasOption(tail, "/?") && !HasOption(tail, "/H")) return false;
    dialer.dos.writeStandardOutput(SyntaxText(dialer.profile));
    return true;
}

bool GroupC(Dialer& dialer) {
    StartupValues& values = dialer.startup;
    DosServices& dos = dialer.dos;

    // The name has to stand before the first option: "WORK /B" gives "WORK ", while "/B WORK"
    // gives an empty name and the configured file is used.
    values.namePart = values.commandTail.substr(0, values.commandTail.find('/'));
    values.nameGiven = IsBlank(values.namePart) == 0;

    values.ProgramDir = ProgramDirectory(dos);
    values.configPath = values.ProgramDir + kConfigFileName;

    ConfigLoadOptions options;
    options.dialer = true;
    options.blackWhite = values.BlackWhite != 0;
    options.toggleTime = values.ToggleTime != 0;
    if (!LoadConfig(dos, values.configPath, options, dialer.settings)) {
        dos.writeStandardOutput(std::string(dialer.profile.missingConfigMessage) + "\r\n");
        return false;
    }

    DirectoryTable& table = dialer.table;
    // The configured DirFile is read only after LoadConfig has succeeded, and it does not pass
    // through the name rules.
    table.DirFile =
        values.nameGiven ? ApplyFileNameRules(values.namePart) : dialer.settings.DirFile;
    table.DirPath = values.ProgramDir + table.DirFile;
    values.LogPath = values.ProgramDir + "NUV.LOG";
    return true;
}

void GroupD(Dialer& dialer) {
    DirectoryTable& table = dialer.table;
    // This must come before the existence test, because it can put a file back at DirPath; tested
    // first, that directory would be taken as missing and the built-in entry used.
    RecoverInterruptedSave(dialer.dos, table.DirPath);
    if (FileExists(dialer.dos, table.DirPath)) {
        LoadDirectory(dialer.dos, table);
    } else {
        InstallBuiltInEntry(table);
    }
    table.CurrentEntry = kFirstEntrySlot;
}

}  // namespace nuv
