/*
 * Checks the conversion between settings and the 89-byte record: 14 little-endian 16-bit integers
 * followed by seven fixed-width texts. A hand-built image serves as the reference, so encoding and
 * decoding are each checked against known bytes and not only against each other. Further tests
 * cover byte offsets, padding, cutting and trimming of texts, and the choice of default colours by
 * display type.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/config_file.h"
#include "config/config_record.h"

namespace nuv {
namespace {

// NUVC's made-up record on a colour display, byte for byte.
ConfigRecord colourDefaultsImage() {
    ConfigRecord image{};
    const uint8_t integers[28] = {0x17, 0x00, 0x1B, 0x00, 0x79, 0x00, 0x79, 0x00, 0x1A, 0x00,
                                  0x79, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0xC8, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x39, 0x08};
    // The widths are 12, 25, 6, 6, 4, 4 and 4, in total 61; with the 28 integer bytes that makes
    // 89. Short texts are padded with blanks.
    std::string text = std::string("NUV.DIR") + std::string(5, ' ') + std::string(25, ' ') +
                       std::string(6, ' ') + std::string(6, ' ') + "ATDT" + "1200" + "Both";
    // A wrong length would shift later fields or copy past the end of the image. ASSERT_EQ cannot
    // be used here because the function returns a value.
    EXPECT_EQ(text.size(), 61u);
    std::copy(std::begin(integers), std::end(integers), image.begin());
    std::copy(text.begin(), text.end(), image.begin() + 28);
    return image;
}

TEST(ConfigRecord, ColourDefaultsEncodeToTheExactImage) {
    Settings defaults = MakeUpDefaults(7);
    EXPECT_EQ(EncodeRecord(defaults), colourDefaultsImage());
}

TEST(ConfigRecord, ImageDecodesToTheSettingsAndBack) {
    ConfigRecord image = colourDefaultsImage();
    Settings s = DecodeRecord(image, TextTrim::BlanksAndNuls);
    EXPECT_EQ(s.ColorGeneral, 23);
    EXPECT_EQ(s.ColorHighlight, 27);
    EXPECT_EQ(s.ColorEdit, 121);
    EXPECT_EQ(s.ColorHeader, 121);
    EXPECT_EQ(s.ColorKeys, 26);
    EXPECT_EQ(s.ColorBar, 121);
    // Bytes C8 00 read low byte first give 200; FF FF gives -1 as a signed value.
    EXPECT_EQ(s.ToneFreq, 200);
    EXPECT_EQ(s.SysTime, -1);
    EXPECT_EQ(s.HotKey, 0x0839);
    EXPECT_EQ(s.DirFile, "NUV.DIR");
    // A field of blanks only decodes to an empty text, and encoding pads it back to the same
    // blanks.
    EXPECT_EQ(s.ModemInit, "");
    EXPECT_EQ(s.AccessCode, "");
    EXPECT_EQ(s.LDistCode, "");
    EXPECT_EQ(s.DialCommand, "ATDT");
    EXPECT_EQ(s.BaudRate, "1200");
    EXPECT_EQ(s.LogType, "Both");
    EXPECT_EQ(EncodeRecord(s), image);
}

TEST(ConfigRecord, EveryIntegerLandsAtItsOffsetLittleEndian) {
    Settings s;
    int16_t* fields[] = {&s.ColorGeneral, &s.ColorHighlight, &s.ColorEdit, &s.ColorHeader,
                         &s.ColorKeys,    &s.ColorBar,       &s.MatchCase, &s.Reserved1,
                         &s.LogCall,      &s.ComPort,        &s.ToneFreq,  &s.Reserved2,
                         &s.SysTime,      &s.HotKey};
    // Runs from 0x1101 to 0x1E0E. The two bytes of each value differ, so swapped bytes or swapped
    // fields show up.
    for (int i = 0; i < 14; ++i) *fields[i] = static_cast<int16_t>(0x0101 * (i + 1) + 0x1000);
    // A negative value, stored as FE FF, checks that the sign survives decoding.
    s.ComPort = -2;
    ConfigRecord r = EncodeRecord(s);
    for (int i = 0; i < 14; ++i) {
        // Made unsigned first: shifting -2 itself would give a negative number, not 0xFF.
        uint16_t expected = static_cast<uint16_t>(*fields[i]);
        EXPECT_EQ(r[2 * i], expected & 0xFF) << "integer " << i;
        EXPECT_EQ(r[2 * i + 1], expected >> 8) << "integer " << i;
    }
    EXPECT_EQ(DecodeRecord(r, TextTrim::BlanksAndNuls).ComPort, -2);
}

TEST(ConfigRecord, TextFieldsArePaddedCutAndTrimmed) {
    Settings s = MakeUpDefaults(7);
    s.BaudRate = "300";
    s.ModemInit = "AT&F&C1&D2X4V1S7=60M1L2Q0";  // 25 characters: fills the field
    s.AccessCode = "9,12345678";                // cut to 6
    ConfigRecord r = EncodeRecord(s);
    // BaudRate starts at 28 + 12 + 25 + 6 + 6 + 4 = 81.
    EXPECT_EQ(std::string(r.begin() + 81, r.begin() + 85), "300 ");
    Settings back = DecodeRecord(r, TextTrim::BlanksAndNuls);
    EXPECT_EQ(back.BaudRate, "300");
    EXPECT_EQ(back.ModemInit, "AT&F&C1&D2X4V1S7=60M1L2Q0");
    EXPECT_EQ(back.AccessCode, "9,1234");

    s.ModemInit = "AT&F&C1&D2X4V1S7=60M1L2Q0EXTRA";
    EXPECT_EQ(DecodeRecord(EncodeRecord(s), TextTrim::BlanksAndNuls).ModemInit,
              "AT&F&C1&D2X4V1S7=60M1L2Q0");
}

TEST(ConfigRecord, DialersDropTrailingNulsButNuvcKeepsThem) {
    ConfigRecord r{};
    const std::string dirFile = "SMITH.DIR";
    std::copy(dirFile.begin(), dirFile.end(), r.begin() + 28);  // then three NULs
    Settings dialer = DecodeRecord(r, TextTrim::BlanksAndNuls);
    Settings setup = DecodeRecord(r, TextTrim::BlanksOnly);
    EXPECT_EQ(dialer.DirFile, "SMITH.DIR");
    EXPECT_EQ(dialer.LogType, "");
    // The explicit length is needed, as a string built from a plain literal stops at the first
    // NUL.
    EXPECT_EQ(setup.DirFile, std::string("SMITH.DIR\0\0\0", 12));
    EXPECT_EQ(setup.LogType, std::string(4, '\0'));
    // NUVC writes the NULs back as they were.
    EXPECT_EQ(EncodeRecord(setup), r);
}

TEST(ConfigRecord, MadeUpDefaultsFollowTheDisplay) {
    for (int type = 0; type <= 11; ++type) {
        Settings s = MakeUpDefaults(type);
        // The display types that get colours; every other type from 0 to 11 gets the monochrome
        // set.
        bool colour = type == 5 || type == 7 || type == 9 || type == 10;
        const ColorSet& set = colour ? kColorSet : kMonochromeSet;
        EXPECT_EQ(s.ColorGeneral, set.general) << type;
        EXPECT_EQ(s.ColorHighlight, set.highlight) << type;
        EXPECT_EQ(s.ColorEdit, set.edit) << type;
        EXPECT_EQ(s.ColorHeader, set.header) << type;
        EXPECT_EQ(s.ColorKeys, set.keys) << type;
        EXPECT_EQ(s.ColorBar, set.bar) << type;
    }
    Settings mono = MakeUpDefaults(3);
    ConfigRecord r = EncodeRecord(mono);
    // Each integer takes two bytes, so ColorBar, the sixth, has its low byte at offset 10.
    EXPECT_EQ(r[0], 7);
    EXPECT_EQ(r[2], 15);
    EXPECT_EQ(r[4], 112);
    EXPECT_EQ(r[10], 112);
}

}  // namespace
}  // namespace nuv
