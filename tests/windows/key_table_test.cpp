// The Windows layer's key table on its own: console input records in,
// what DOS direct console input gives for that key out.
#include "console/windows/key_table.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Beside DosKey, so that GoogleTest finds them.
bool operator==(const DosKey& a, const DosKey& b) { return a.kind == b.kind && a.code == b.code; }

// GoogleTest prints both sides of a failed comparison through this; extended(0x3B) comes out as
// "extended 3b".
std::ostream& operator<<(std::ostream& out, const DosKey& key) {
    // Indexed by the numeric value of kind, so the order here has to follow that of DosKey's
    // kinds, counted from 0. A new kind needs its word here as well, or the lookup below reads
    // past the end of the array.
    const char* kinds[] = {"none", "typed", "character", "extended"};
    // The cast makes a byte-sized code print as a number and not as a raw character. The stream is
    // put back to decimal so that whatever is printed after the key is unaffected.
    return out << kinds[key.kind] << " " << std::hex << unsigned(key.code) << std::dec;
}

namespace {

// Code 0 counts here: the comparison looks at both fields, so a result of kind none with some
// other code would fail.
constexpr DosKey no_key{DosKey::none, 0};
// Carries no character, so "Letter" and "ShiftedLetter" expect the same value although their
// records hold 'a' and 'A'. What a typed row checks is the kind, and that code stays 0.
constexpr DosKey typed{DosKey::typed, 0};
// For keys whose byte is part of the answer. It need not be the record's character:
// "ShiftKeypadUpIsItsDigit" has 0 in the record and expects '8'.
constexpr DosKey character(uint8_t code) { return {DosKey::character, code}; }
// DOS gives such a key as a zero byte and then this code. Ctrl-Break is extended(0x00), which
// differs from no_key by its kind alone.
constexpr DosKey extended(uint8_t scan_code) { return {DosKey::extended, scan_code}; }

constexpr uint32_t shift = shift_pressed;
// Ctrl and Alt stand for the left-hand keys in these rows; the right-hand Alt bit occurs only
// within alt_graph.
constexpr uint32_t ctrl = left_ctrl_pressed;
constexpr uint32_t alt = left_alt_pressed;
constexpr uint32_t alt_graph = right_alt_pressed | left_ctrl_pressed;  // as Windows reports AltGr
// Tells the separate cursor keys from the keypad's, which share virtual keys. With Alt, 0x26 gives
// extended 0x98 when this bit is set and no key when it is clear, as Alt with the keypad composes
// a character.
constexpr uint32_t grey = enhanced_key;

// The table goes by the virtual key and the modifiers; the scan code in a
// record is left as a console would often leave it, 0.
KeyRecord pressed(uint16_t virtual_key, char16_t character, uint32_t state = 0) {
    // The record is filled by position: key down, virtual key, scan code, character, state. The
    // parameter named character hides the function of that name in here.
    return {true, virtual_key, 0, character, state};
}
// A release expects no key, except that of Alt (0x12) when it brings a composed character.
KeyRecord released(uint16_t virtual_key, char16_t character, uint32_t state = 0) {
    return {false, virtual_key, 0, character, state};
}

// The name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores only.
struct KeyCase {
    const char* name;
    KeyRecord record;
    DosKey expected;
};

// Where modifiers are combined, the F1 rows fix the precedence: Ctrl with Shift gives Ctrl's 0x5E,
// and Ctrl with Alt gives Alt's 0x68. F1 to F10 run consecutively, so F10 is 0x3B + 9 = 0x44 and
// Alt-F10 is 0x68 + 9 = 0x71. F11 and F12 lie outside that run: F11 starts at 0x85 and goes up by
// 2 for Shift, Ctrl and Alt in turn.
const std::vector<KeyCase> key_cases = {
    {"Letter", pressed('A', u'a'), typed},
    {"ShiftedLetter", pressed('A', u'A', shift), typed},
    {"CtrlC", pressed('C', 0x03, ctrl), typed},
    {"Enter", pressed(0x0D, u'\r'), character(0x0D)},
    {"CtrlEnter", pressed(0x0D, u'\n', ctrl), character(0x0A)},
    {"AltEnter", pressed(0x0D, u'\r', alt), extended(0x1C)},
    {"AltKeypadEnter", pressed(0x0D, u'\r', alt | grey), extended(0xA6)},
    {"Escape", pressed(0x1B, 0x1B), character(0x1B)},
    {"AltEscape", pressed(0x1B, 0x1B, alt), extended(0x01)},
    {"Tab", pressed(0x09, u'\t'), character(0x09)},
    {"ShiftTab", pressed(0x09, u'\t', shift), extended(0x0F)},
    {"CtrlTab", pressed(0x09, 0, ctrl), extended(0x94)},
    {"AltTab", pressed(0x09, 0, alt), extended(0xA5)},
    {"Backspace", pressed(0x08, 0x08), character(0x08)},
    {"CtrlBackspace", pressed(0x08, 0x7F, ctrl), character(0x7F)},
    {"AltBackspace", pressed(0x08, 0x08, alt), extended(0x0E)},
    {"F1", pressed(0x70, 0), extended(0x3B)},
    {"ShiftF1", pressed(0x70, 0, shift), extended(0x54)},
    {"CtrlF1", pressed(0x70, 0, ctrl), extended(0x5E)},
    {"AltF1", pressed(0x70, 0, alt), extended(0x68)},
    {"CtrlShiftF1IsCtrlF1", pressed(0x70, 0, ctrl | shift), extended(0x5E)},
    {"CtrlAltF1IsAltF1", pressed(0x70, 0, ctrl | alt), extended(0x68)},
    {"F10", pressed(0x79, 0), extended(0x44)},
    {"AltF10", pressed(0x79, 0, alt), extended(0x71)},
    {"F11", pressed(0x7A, 0), extended(0x85)},
    {"ShiftF11", pressed(0x7A, 0, shift), extended(0x87)},
    {"CtrlF11", pressed(0x7A, 0, ctrl), extended(0x89)},
    {"AltF11", pressed(0x7A, 0, alt), extended(0x8B)},
    {"F12", pressed(0x7B, 0), extended(0x86)},
    {"AltF12", pressed(0x7B, 0, alt), extended(0x8C)},
    {"Up", pressed(0x26, 0, grey), extended(0x48)},
    {"ShiftUp", pressed(0x26, 0, grey | shift), extended(0x48)},
    {"CtrlUp", pressed(0x26, 0, grey | ctrl), extended(0x8D)},
    {"AltUp", pressed(0x26, 0, grey | alt), extended(0x98)},
    {"Down", pressed(0x28, 0, grey), extended(0x50)},
    {"CtrlDown", pressed(0x28, 0, grey | ctrl), extended(0x91)},
    {"Left", pressed(0x25, 0, grey), extended(0x4B)},
    {"CtrlLeft", pressed(0x25, 0, grey | ctrl), extended(0x73)},
    {"AltLeft", pressed(0x25, 0, grey | alt), extended(0x9B)},
    {"Right", pressed(0x27, 0, grey), extended(0x4D)},
    {"CtrlRight", pressed(0x27, 0, grey | ctrl), extended(0x74)},
    {"Home", pressed(0x24, 0, grey), extended(0x47)},
    {"CtrlHome", pressed(0x24, 0, grey | ctrl), extended(0x77)},
    {"End", pressed(0x23, 0, grey), extended(0x4F)},
    {"CtrlEnd", pressed(0x23, 0, grey | ctrl), extended(0x75)},
    {"PageUp", pressed(0x21, 0, grey), extended(0x49)},
    {"CtrlPageUp", pressed(0x21, 0, grey | ctrl), extended(0x84)},
    {"PageDown", pressed(0x22, 0, grey), extended(0x51)},
    {"CtrlPageDown", pressed(0x22, 0, grey | ctrl), extended(0x76)},
    {"Insert", pressed(0x2D, 0, grey), extended(0x52)},
    {"CtrlInsert", pressed(0x2D, 0, grey | ctrl), extended(0x92)},
    {"Delete", pressed(0x2E, 0, grey), extended(0x53)},
    {"CtrlDelete", pressed(0x2E, 0, grey | ctrl), extended(0x93)},
    {"AltDelete", pressed(0x2E, 0, grey | alt), extended(0xA3)},
    {"KeypadUpWithoutNumLock", pressed(0x26, 0), extended(0x48)},
    {"ShiftKeypadUpIsItsDigit", pressed(0x26, 0, shift), character('8')},
    {"AltKeypadUpComposes", pressed(0x26, 0, alt), no_key},
    {"KeypadFive", pressed(0x0C, 0), extended(0x4C)},
    {"CtrlKeypadFive", pressed(0x0C, 0, ctrl), extended(0x8F)},
    {"KeypadDigit", pressed(0x67, u'7'), typed},
    {"CtrlKeypadDigit", pressed(0x67, 0, ctrl), extended(0x77)},
    {"AltKeypadDigitComposes", pressed(0x67, 0, alt), no_key},
    {"KeypadStar", pressed(0x6A, u'*'), typed},
    {"CtrlKeypadStar", pressed(0x6A, 0, ctrl), extended(0x96)},
    {"AltKeypadStar", pressed(0x6A, 0, alt), extended(0x37)},
    {"AltKeypadSlash", pressed(0x6F, 0, alt | grey), extended(0xA4)},
    {"AltA", pressed('A', u'a', alt), extended(0x1E)},
    {"AltShiftZ", pressed('Z', u'Z', alt | shift), extended(0x2C)},
    {"AltOne", pressed('1', u'1', alt), extended(0x78)},
    {"AltZero", pressed('0', u'0', alt), extended(0x81)},
    {"AltMinus", pressed(0xBD, u'-', alt), extended(0x82)},
    {"AltEquals", pressed(0xBB, u'=', alt), extended(0x83)},
    {"AltBracket", pressed(0xDB, u'[', alt), extended(0x1A)},
    {"AltSlash", pressed(0xBF, u'/', alt), extended(0x35)},
    {"AltSpaceIsASpace", pressed(0x20, u' ', alt), typed},
    {"AltGraphCharacter", pressed('Q', u'@', alt_graph), typed},
    {"CtrlAltLetterIsAlt", pressed('A', 0, ctrl | alt), extended(0x1E)},
    {"CtrlTwoIsCtrlAt", pressed('2', 0, ctrl), extended(0x03)},
    {"CtrlShiftTwoIsCtrlAt", pressed('2', 0, ctrl | shift), extended(0x03)},
    {"CtrlOneIsNoKey", pressed('1', 0, ctrl), no_key},
    {"CtrlBreak", pressed(0x03, 0x03, ctrl), extended(0x00)},
    {"LoneShift", pressed(0x10, 0, shift), no_key},
    {"LoneCtrl", pressed(0x11, 0, ctrl), no_key},
    {"LoneAlt", pressed(0x12, 0, alt), no_key},
    {"CapsLock", pressed(0x14, 0), no_key},
    {"WindowsKey", pressed(0x5B, 0), no_key},
    {"VolumeUp", pressed(0xAF, 0), no_key},
    {"Release", released('A', u'a'), no_key},
    {"ReleaseOfF1", released(0x70, 0), no_key},
    {"AltReleasedWithComposedCharacter", released(0x12, u'\u00e9'), typed},
    {"AltReleasedAlone", released(0x12, 0), no_key},
    {"CharacterWithoutKey", pressed(0, u'\u00e9'), typed},
};

// Needs no set-up or members, as dos_key is given nothing but the record; each row runs as a test
// of its own.
class KeyTable : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, GivesTheDosKey) {
    EXPECT_EQ(dos_key(GetParam().record), GetParam().expected);
}

// Without the naming function the tests would be numbered by position, and adding a row would
// rename those after it. With it a row can be run alone, as in
// Keys/KeyTable.GivesTheDosKey/AltF10.
INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, testing::ValuesIn(key_cases),
                         [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

}  // namespace
