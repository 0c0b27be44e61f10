/*
 * Names single bytes of code page 437 for drawing on the screen. They are written as hex escapes,
 * so they do not depend on the encoding of the source. Where char is signed, those from 0x80 up
 * are negative and need a cast to uint8_t before they go into a cell.
 */
#pragma once

namespace nuv::cp437 {

// The PC character set's line, marker, arrow and block characters the
// programs draw with.
constexpr char kVertical = '\xB3';        // │
constexpr char kHorizontal = '\xC4';      // ─
constexpr char kTopLeft = '\xDA';         // ┌
constexpr char kTopRight = '\xBF';        // ┐
constexpr char kBottomLeft = '\xC0';      // └
constexpr char kBottomRight = '\xD9';     // ┘
constexpr char kRightMarker = '\xAF';     // »
constexpr char kLeftMarker = '\xAE';      // «
constexpr char kMiddleDot = '\xFA';       // ·
constexpr char kBulletOperator = '\xF9';  // ∙
constexpr char kSolidSquare = '\xFE';     // ■
// This code and the next are control codes in ASCII; video memory shows them as arrows.
constexpr char kArrowUp = '\x18';         // ↑
constexpr char kArrowDown = '\x19';       // ↓
constexpr char kLowerHalf = '\xDC';       // ▄
constexpr char kFullBlock = '\xDB';       // █
constexpr char kUpperHalf = '\xDF';       // ▀

}  // namespace nuv::cp437
