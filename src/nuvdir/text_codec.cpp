/*
 * Converts between UTF-8, code page 437 and the character sets iconv knows. A hand-written decoder
 * serves both the validity test and the code point conversion; ToCp437 walks its code points, asks
 * the code page table first and falls back on iconv's transliteration for what the table lacks.
 */
#include "nuvdir/text_codec.h"

#include <iconv.h>
#include <locale.h>

#include <cerrno>

#include "host/terminal/cp437.h"

namespace nuvdir {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The Unicode blocks of combining marks, including those for symbols and the half marks.
bool isCombiningMark(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE20 && c <= 0xFE2F);
}

// Clears `valid` on the first bad byte but never sets it, so callers start it as true. C3 A9 shows
// the arithmetic: 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 is 0xE9, é.
std::u32string decode(std::string_view utf8, bool& valid) {
    std::u32string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        auto byte = static_cast<uint8_t>(utf8[i]);
        int extra = byte < 0x80           ? 0
                    : (byte >> 5) == 0x6  ? 1
                    : (byte >> 4) == 0xE  ? 2
                    : (byte >> 3) == 0x1E ? 3
                                          : -1;
        // A stray continuation byte, or a sequence cut off by the end of the text. The bounds test
        // here lets the loop below read its bytes unchecked.
        if (extra < 0 || (extra > 0 && i + static_cast<std::size_t>(extra) >= utf8.size())) {
            valid = false;
            out += kReplacement;
            ++i;
            continue;
        }
        char32_t c = extra == 0 ? byte : byte & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto next = static_cast<uint8_t>(utf8[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (next & 0x3F);
        }
        static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms, surrogates and values past U+10FFFF. Only one byte is skipped,
        // so decoding resumes at the very next one: C0 80 gives two replacement characters.
        if (!ok || c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            valid = false;
            out += kReplacement;
            ++i;
            continue;
        }
        out += c;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Runs iconv over the whole input; nullopt on any failure.
std::optional<std::string> convert(iconv_t cd, std::string_view bytes) {
    std::string out;
    char buffer[1024];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (true) {
        char* o = buffer;
        std::size_t outLeft = sizeof buffer;
        // Empty input passes a null pointer, which iconv takes as a request to reset its state;
        // the loop then ends with an empty result.
        std::size_t r = iconv(cd, inLeft > 0 ? &in : nullptr, &inLeft, &o, &outLeft);
        out.append(buffer, static_cast<std::size_t>(o - buffer));
        if (r != static_cast<std::size_t>(-1)) {
            if (inLeft == 0) break;
            continue;
        }
        // E2BIG only means that the buffer is full: its content is already appended and the next
        // round goes on from the advanced `in`. Other errors mean invalid or incomplete input.
        if (errno != E2BIG) return std::nullopt;
    }
    return out;
}

// iconv's transliteration follows the locale's character type; the tool
// transliterates the same way whatever locale the user runs it in.
class Transliterator {
  public:
    Transliterator()
        : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)),
          cd_(iconv_open("CP437//TRANSLIT", "UTF-8")) {}
    ~Transliterator() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
        if (locale_) freelocale(locale_);
    }
    // The code page's rendering of one character, or "?".
    std::string operator()(char32_t c) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return "?";
        // uselocale switches the calling thread only, and the previous locale is put back below.
        // If the locale could not be created, the current one is used.
        locale_t previous = locale_ ? uselocale(locale_) : nullptr;
        // Clears state left by an earlier character, as one converter serves all calls.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::optional<std::string> out = convert(cd_, EncodeUtf8(std::u32string(1, c)));
        if (previous) uselocale(previous);
        if (!out || out->empty()) return "?";
        return *out;
    }

  private:
    locale_t locale_;
    iconv_t cd_;
};

}  // namespace

bool IsUtf8(std::string_view bytes) {
    bool valid = true;
    decode(bytes, valid);
    return valid;
}

std::string_view WithoutBom(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return bytes;
}

std::optional<std::string> ToUtf8(std::string_view bytes, const std::string& charset) {
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::optional<std::string> out = convert(cd, bytes);
    iconv_close(cd);
    return out;
}

Cp437Text ToCp437(std::string_view utf8) {
    // Built on the first call and kept, so that iconv is not opened for each text.
    static Transliterator transliterate;
    Cp437Text text;
    for (char32_t c : DecodeUtf8(utf8)) {
        if (c < 0x20 || c == 0x7F) {
            text.bytes += ' ';
            continue;
        }
        // A decomposed é (e, U+0301) becomes a plain "e" and counts as changed; a byte-order mark
        // or zero-width space vanishes without being counted.
        if (isCombiningMark(c) || c == 0xFEFF || c == 0x200B) {
            text.transliterated = text.transliterated || isCombiningMark(c);
            continue;
        }
        std::optional<uint8_t> byte = pc::Cp437::fromUnicode(c);
        // Bytes below 0x20 are control codes in a file though the display has glyphs for them, so
        // such characters are transliterated instead.
        if (byte && *byte >= 0x20) {
            text.bytes += static_cast<char>(*byte);
            // A byte that does not map back to the same character was only a near match.
            if (pc::Cp437::toUnicode(*byte) != c) text.transliterated = true;
            continue;
        }
        text.bytes += transliterate(c);
        text.transliterated = true;
    }
    return text;
}

std::string Cp437ToUtf8(std::string_view cp437) {
    std::u32string text;
    // The cast keeps bytes from 0x80 up from turning negative where char is signed.
    for (char c : cp437) text += pc::Cp437::toUnicode(static_cast<uint8_t>(c));
    return EncodeUtf8(text);
}

std::u32string DecodeUtf8(std::string_view utf8) {
    bool valid = true;
    return decode(utf8, valid);
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) out += pc::utf8Encode(c);
    return out;
}

}  // namespace nuvdir
