/*
 * Maps what the host gives a process (arguments, a directory, environment variables) onto the
 * strings a DOS program works with, without needing a machine. dosNamesCanReach tells a caller
 * whether a directory can be spelled in DOS names; dosProgramPath does the mapping to drive C: but
 * does not ask that question itself. programDirectory cuts a finished DOS path back to its
 * directory.
 */
#include "programs/common/host_program.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "pc/dos/dos.h"

namespace pc {

std::string commandTailFromArguments(int argc, const char* const* argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        // Arguments are not quoted, so a blank inside one looks like a separator to the program.
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    if (tail.size() > static_cast<size_t>(Dos::kMaxCommandTail)) tail.resize(Dos::kMaxCommandTail);
    return tail;
}

std::string dosProgramPath(const std::string& fileName, const std::string& hostDirectory,
                           const std::string& fileSystemRoot) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path directory = fs::absolute(hostDirectory, ec);
    fs::path canonical = fs::weakly_canonical(directory, ec);
    if (!ec) directory = canonical;
    fs::path root = fs::weakly_canonical(fileSystemRoot, ec);
    if (ec) root = fileSystemRoot;
    std::string rootText = root.string();
    while (rootText.size() > 1 && rootText.back() == '/') rootText.pop_back();
    std::string dirText = directory.string();
    while (dirText.size() > 1 && dirText.back() == '/') dirText.pop_back();

    std::string rest;
    if (rootText == "/") {
        rest = dirText;
    } else if (dirText == rootText) {
        rest = "";
    } else if (dirText.compare(0, rootText.size() + 1, rootText + "/") == 0) {
        rest = dirText.substr(rootText.size());
    } else {
        return {};
    }
    std::string dos = "C:";
    for (char c : rest) dos += c == '/' ? '\\' : c;
    if (dos.back() != '\\') dos += '\\';
    return dos_names::upper(dos + fileName);
}

bool dosNamesCanReach(const std::string& hostDirectory) {
    for (unsigned char c : hostDirectory) {
        // The byte is unsigned, so values from 0x80 up are not taken for control characters.
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '*' || c == '?') return false;
        if (std::string_view("\"+,:;<=>[]|").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    }
    return true;
}

std::string serialDevicePath(int number) {
    // A number other than 2 is treated as COM1.
    const char* value = std::getenv(number == 2 ? "NUV_COM2" : "NUV_COM1");
    if (value) return value;
    return number == 2 ? "/dev/ttyS1" : "/dev/ttyS0";
}

std::array<std::string, 2> serialDevicePaths() {
    return {serialDevicePath(1), serialDevicePath(2)};
}

std::string programDirectory(const std::string& dosProgramPath) {
    size_t slash = dosProgramPath.rfind('\\');
    return slash == std::string::npos ? std::string{} : dosProgramPath.substr(0, slash + 1);
}

}  // namespace pc
