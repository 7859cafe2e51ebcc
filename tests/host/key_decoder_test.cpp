// The host's key decoder, as tables: the bytes a terminal sends for a key,
// taken whole and no further, with and without UTF-8 input, paused at any
// byte, and each status named when printed.
#include "console/host/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The outcome of a whole read, not of one decode_key call: status and code come from the decoder's
// last answer, and the byte count from how far read_key had to go.
struct Decoded {
    DecodedKey::Status status;
    // A character or control code for an ordinary key and a scan code for an extended one, so the
    // same number can mean two keys: 0x03 is Ctrl-C when ordinary and Ctrl-@ when extended.
    unsigned code;
    size_t bytes_taken;
};

// EXPECT_EQ needs this. The byte count is part of equality, so a right code that swallowed the
// next key's first byte still fails.
bool operator==(const Decoded& a, const Decoded& b) {
    return a.status == b.status && a.code == b.code && a.bytes_taken == b.bytes_taken;
}

// A switch, not an array, so that a status added without a name here stops
// the build instead of reading past the names.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
const char* status_name(DecodedKey::Status status) {
    switch (status) {
    case DecodedKey::needs_more: return "needs_more";
    case DecodedKey::ordinary: return "ordinary";
    case DecodedKey::extended: return "extended";
    case DecodedKey::overlong: return "overlong";
    }
    // Reached only by a value that is none of the enumerators. It stays outside the switch because
    // a default label there would silence the warning that guards the names.
    return "no status";
}
#pragma GCC diagnostic pop

// std::hex stays set on the stream, so std::dec must come before the byte count, or 20 bytes would
// print as 14.
std::ostream& operator<<(std::ostream& out, const Decoded& decoded) {
    return out << status_name(decoded.status) << " " << std::hex << decoded.code << std::dec << " after "
               << decoded.bytes_taken << " bytes";
}

// Reads as the console input does: one byte more while the decoder asks for
// it and a byte is there, and a pause once the typed bytes run out; past an
// overlong sequence's first bytes, on to the byte that ends it.
Decoded read_key(const std::string& typed, bool utf8 = true) {
    // The decoder works on unsigned bytes, while plain char may be signed. The pointer refers into
    // typed, which must not change while it is in use.
    const auto* bytes = reinterpret_cast<const uint8_t*>(typed.data());
    // The first call already offers one byte, so typed must hold at least one. For a lone ESC that
    // byte is also the last, and the pause is reported at once.
    size_t count = 1;
    DecodedKey key = decode_key(bytes, count, count == typed.size(), utf8);
    while (key.status == DecodedKey::needs_more) {
        // The pause goes with the last byte, not in a call after it. For ESC [ A the calls offer
        // 1, 2 and 3 bytes, and only the third reports a pause. Once the bytes are out, count
        // stays and the same question would be asked again, so a decoder that still wanted more
        // would hang the test here.
        if (count < typed.size()) ++count;
        key = decode_key(bytes, count, count == typed.size(), utf8);
    }
    if (key.status == DecodedKey::overlong) {
        // The increment is inside the condition so that the ending byte is counted as taken. ESC [
        // with forty digits, a tilde and an x stops at 2 + 40 + 1 = 43, leaving the x. If the
        // bytes run out first, the size check ends the loop, at 42 for the same sequence without
        // its tilde.
        while (count < typed.size() && !ends_control_sequence(bytes[count++])) {
        }
        // Overlong is only a request to skip on. Once that is done the sequence counts as one
        // ordinary key, which is how the tables expect it.
        key.status = DecodedKey::ordinary;
    }
    return {key.status, key.code, count};
}

Decoded ordinary(unsigned code, size_t bytes) { return {DecodedKey::ordinary, code, bytes}; }
Decoded extended(unsigned scan, size_t bytes) { return {DecodedKey::extended, scan, bytes}; }

struct KeyCase {
    const char* name;
    // A std::string, so that a zero byte can be typed. A literal holding one must be given with
    // its length, or it would be cut at the zero.
    std::string typed;
    Decoded expected;
};

// The bytes of whatever follows a key are in typed too: bytes_taken shows
// that the decoder stops at the key's end.
const std::vector<KeyCase> key_cases = {
    {"Letter", "a", ordinary('a', 1)},
    {"LetterTypedAheadOfAnother", "ab", ordinary('a', 1)},
    {"Enter", "\r", ordinary(0x0D, 1)},
    {"CtrlC", "\x03", ordinary(0x03, 1)},
    {"CtrlZ", "\x1a", ordinary(0x1A, 1)},
    {"Backspace", "\x7f", ordinary(0x08, 1)},
    {"CtrlAt", std::string(1, '\0'), extended(0x03, 1)},
    {"EscapeAlone", "\x1b", ordinary(0x1B, 1)},
    {"UpCsi", "\x1b[A", extended(0x48, 3)},
    {"DownCsi", "\x1b[B", extended(0x50, 3)},
    {"RightCsi", "\x1b[C", extended(0x4D, 3)},
    {"LeftCsi", "\x1b[D", extended(0x4B, 3)},
    {"HomeCsi", "\x1b[H", extended(0x47, 3)},
    {"EndCsi", "\x1b[F", extended(0x4F, 3)},
    {"UpSs3", "\x1bOA", extended(0x48, 3)},
    {"LeftSs3", "\x1bOD", extended(0x4B, 3)},
    {"HomeSs3", "\x1bOH", extended(0x47, 3)},
    {"EndSs3", "\x1bOF", extended(0x4F, 3)},
    {"F1Ss3", "\x1bOP", extended(0x3B, 3)},
    {"F2Ss3", "\x1bOQ", extended(0x3C, 3)},
    {"F3Ss3", "\x1bOR", extended(0x3D, 3)},
    {"F4Ss3", "\x1bOS", extended(0x3E, 3)},
    {"F1Vt", "\x1b[11~", extended(0x3B, 5)},
    {"F5Vt", "\x1b[15~", extended(0x3F, 5)},
    {"F6", "\x1b[17~", extended(0x40, 5)},
    {"F7", "\x1b[18~", extended(0x41, 5)},
    {"F8", "\x1b[19~", extended(0x42, 5)},
    {"F9", "\x1b[20~", extended(0x43, 5)},
    {"F10", "\x1b[21~", extended(0x44, 5)},
    {"F11", "\x1b[23~", extended(0x85, 5)},
    {"F12", "\x1b[24~", extended(0x86, 5)},
    {"HomeVt", "\x1b[1~", extended(0x47, 4)},
    {"Ins", "\x1b[2~", extended(0x52, 4)},
    {"Del", "\x1b[3~", extended(0x53, 4)},
    {"EndVt", "\x1b[4~", extended(0x4F, 4)},
    {"PgUp", "\x1b[5~", extended(0x49, 4)},
    {"PgDn", "\x1b[6~", extended(0x51, 4)},
    {"HomeRxvt", "\x1b[7~", extended(0x47, 4)},
    {"EndRxvt", "\x1b[8~", extended(0x4F, 4)},
    {"F1LinuxConsole", "\x1b[[A", extended(0x3B, 4)},
    {"F5LinuxConsole", "\x1b[[E", extended(0x3F, 4)},
    {"CtrlUp", "\x1b[1;5A", extended(0x48, 6)},
    {"ShiftF1", "\x1b[1;2P", extended(0x3B, 6)},
    {"AltF5", "\x1b[15;3~", extended(0x3F, 7)},
    {"CtrlDel", "\x1b[3;5~", extended(0x53, 6)},
    {"ShiftF1OldXterm", "\x1bO2P", extended(0x3B, 4)},
    {"AltUpRxvt", "\x1b\x1b[A", extended(0x48, 4)},
    {"SequenceTypedAheadOfALetter", "\x1b[Ax", extended(0x48, 3)},
    {"TildeTypedAheadOfALetter", "\x1b[3~x", extended(0x53, 4)},
    {"UnknownTildeNumber", "\x1b[99~x", ordinary(0x1B, 5)},
    {"BracketedPasteStart", "\x1b[200~", ordinary(0x1B, 6)},
    {"ShiftTab", "\x1b[Zx", ordinary(0x1B, 3)},
    {"UnknownLinuxConsole", "\x1b[[Zx", ordinary(0x1B, 4)},
    {"AltLetter", "\x1bxy", ordinary(0x1B, 2)},
    {"AltUtf8Letter", "\x1b\xc3\xa9y", ordinary(0x1B, 3)},
    {"EscapeEscapeAlone", "\x1b\x1b", ordinary(0x1B, 2)},
    {"CsiCutShort", "\x1b[", ordinary(0x1B, 2)},
    {"CsiCutShortInParameters", "\x1b[1;5", ordinary(0x1B, 5)},
    {"CsiBrokenByAControlByte", "\x1b[1\x03x", ordinary(0x1B, 4)},
    {"CsiTooLong", "\x1b[" + std::string(40, '1') + "~x", ordinary(0x1B, 43)},
    {"CsiTooLongWithModifiers", "\x1b[1;1;1;1;1;1;1;1;5~x", ordinary(0x1B, 20)},
    {"CsiTooLongCutShort", "\x1b[" + std::string(40, '1'), ordinary(0x1B, 42)},
    {"CsiTooLongBrokenByAControlByte", "\x1b[" + std::string(20, '1') + "\x03x", ordinary(0x1B, 23)},
    // A mouse report is one unknown key. X10's form has no final byte: its
    // three bytes of button and position follow ESC [ M whatever they are.
    {"MouseX10", "\x1b[M !!x", ordinary(0x1B, 6)},
    {"MouseX10WithBackquote", "\x1b[M`PPx", ordinary(0x1B, 6)},
    {"MouseX10WithDigitsAndTilde", "\x1b[M0~1x", ordinary(0x1B, 6)},
    {"MouseX10WithHighBytes", "\x1b[M\xc3\xff\x80x", ordinary(0x1B, 6)},
    {"MouseX10WithControlBytes", std::string("\x1b[M\x1b\x03\x00x", 7), ordinary(0x1B, 6)},
    {"MouseX10CutShort", "\x1b[M !", ordinary(0x1B, 5)},
    {"MouseX10AfterAlt", "\x1b\x1b[M !!x", ordinary(0x1B, 7)},
    {"MouseSgr", "\x1b[<0;1;1Mx", ordinary(0x1B, 9)},
    {"MouseUrxvt", "\x1b[32;1;1Mx", ordinary(0x1B, 9)},
    {"FocusIn", "\x1b[Ix", ordinary(0x1B, 3)},
    {"MouseReportTooLong", "\x1b[<0;12345;12345;12345Mx", ordinary(0x1B, 23)},
    {"Ss3TooLong", "\x1bO" + std::string(20, ';') + "Px", ordinary(0x1B, 23)},
    // SS3 shifts one character, the keypad's space among them: only the
    // old xterm's modifier parameters come before it.
    {"KeypadSpaceSs3", "\x1bO x", ordinary(0x1B, 3)},
    {"KeypadEqualsSs3", "\x1bOXx", ordinary(0x1B, 3)},
    {"EscapesTooMany", std::string(20, '\x1b'), ordinary(0x1B, max_key_bytes)},
    {"Utf8TwoBytes", "\xc3\xa9x", ordinary(0xC3, 2)},
    {"Utf8ThreeBytes", "\xe2\x82\xacx", ordinary(0xE2, 3)},
    {"Utf8FourBytes", "\xf0\x9f\x98\x80x", ordinary(0xF0, 4)},
    {"Utf8LeadAlone", "\xc3", ordinary(0xC3, 1)},
    {"Utf8CutShort", "\xe2\x82", ordinary(0xE2, 2)},
    {"Utf8BrokenByALetter", "\xc3x", ordinary(0xC3, 2)},
    {"StrayContinuationByte", "\xa9x", ordinary(0xA9, 1)},
    {"ByteThatLeadsNothing", "\xffx", ordinary(0xFF, 1)},
};

class KeyDecoder : public ::testing::TestWithParam<KeyCase> {};

// Leaves utf8 at its default of true, so a lead byte takes its continuation bytes with it.
TEST_P(KeyDecoder, TakesOneWholeKey) { EXPECT_EQ(read_key(GetParam().typed), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoder, ::testing::ValuesIn(key_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A terminal without IUTF8 sends one byte for each character.
const std::vector<KeyCase> eight_bit_key_cases = {
    {"HighByte", "\xe9Z", ordinary(0xE9, 1)},
    {"Utf8LeadAlone", "\xc3\xa9", ordinary(0xC3, 1)},
    {"FourByteLead", "\xf0\x9f", ordinary(0xF0, 1)},
    {"AltHighByte", "\x1b\xe9Z", ordinary(0x1B, 2)},
    {"SequenceAsEver", "\x1b[Ax", extended(0x48, 3)},
};

class EightBitKeyDecoder : public ::testing::TestWithParam<KeyCase> {};

// The bytes C3 A9 are one two-byte key in the other table, but here C3 is a key by itself and A9
// is left for the next read.
TEST_P(EightBitKeyDecoder, TakesOneByteForEachCharacter) {
    EXPECT_EQ(read_key(GetParam().typed, false), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Keys, EightBitKeyDecoder, ::testing::ValuesIn(eight_bit_key_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A failing case prints what the decoder gave, whatever its status.
struct StatusName {
    DecodedKey::Status status;
    const char* name;
};

// GoogleTest finds this through the argument's namespace and uses it to show the parameter.
// Without it the struct would be printed as raw bytes.
void PrintTo(const StatusName& c, std::ostream* out) { *out << c.name; }

// Written out by hand, apart from status_name, so that the two check each other. The compiler does
// not watch this array: a new status needs its own row.
const StatusName status_names[] = {
    {DecodedKey::needs_more, "needs_more"},
    {DecodedKey::ordinary, "ordinary"},
    {DecodedKey::extended, "extended"},
    {DecodedKey::overlong, "overlong"},
};

class DecodedKeyPrinted : public ::testing::TestWithParam<StatusName> {};

TEST_P(DecodedKeyPrinted, NamesItsStatus) {
    // PrintToString takes the same path as a failed EXPECT_EQ, so this covers the stream operator,
    // including its switch from hex back to decimal.
    EXPECT_EQ(::testing::PrintToString(Decoded{GetParam().status, 0x1B, 3}),
              std::string(GetParam().name) + " 1b after 3 bytes");
}

INSTANTIATE_TEST_SUITE_P(Statuses, DecodedKeyPrinted, ::testing::ValuesIn(status_names),
                         [](const auto& info) { return std::string(info.param.name); });

// The console input reads on only while the decoder asks for more, so a
// pause or a full buffer must always end the key.
class PauseAtAnyByte : public ::testing::TestWithParam<bool> {};

TEST_P(PauseAtAnyByte, EndsTheKey) {
    const bool utf8 = GetParam();
    // Covers all 65,536 pairs. ASSERT rather than EXPECT ends the test at the first bad pair
    // instead of reporting thousands. The second byte is offered even where the first is already a
    // whole key, so decode_key has to accept bytes beyond the key's end.
    for (unsigned first = 0; first != 256; ++first) {
        for (unsigned second = 0; second != 256; ++second) {
            const uint8_t typed[] = {uint8_t(first), uint8_t(second)};
            ASSERT_NE(decode_key(typed, 1, true, utf8).status, DecodedKey::needs_more) << first;
            ASSERT_NE(decode_key(typed, 2, true, utf8).status, DecodedKey::needs_more)
                << first << " " << second;
        }
    }
}

// Shares its prefix with the plain KeyDecoderLimits test, so one filter on that name runs all the
// limit tests.
INSTANTIATE_TEST_SUITE_P(KeyDecoderLimits, PauseAtAnyByte, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Utf8" : "EightBit"; });

// ESC [ M and any three bytes is one X10 mouse report, read to its end
// and no further.
TEST(KeyDecoderLimits, AnX10ReportTakesAnyThreeBytes) {
    for (unsigned byte = 0; byte != 256; ++byte) {
        const uint8_t typed[] = {0x1B, '[', 'M', uint8_t(byte), uint8_t(byte), uint8_t(byte)};
        // Counts 3 to 5 are the report with none, one or two of its three bytes there. Each must
        // ask for more without a pause and end with one, even when the byte is a tilde or a letter
        // that would finish another sequence.
        for (size_t count = 3; count != sizeof typed; ++count) {
            ASSERT_EQ(decode_key(typed, count, false, true).status, DecodedKey::needs_more) << byte << " " << count;
            ASSERT_NE(decode_key(typed, count, true, true).status, DecodedKey::needs_more) << byte << " " << count;
        }
        // No pause is reported, so the sixth byte alone has to complete the key.
        const DecodedKey report = decode_key(typed, sizeof typed, false, true);
        ASSERT_EQ(report.status, DecodedKey::ordinary) << byte;
        ASSERT_EQ(report.code, 0x1B) << byte;
    }
}

struct LongSequence {
    const char* name;
    const char* introducer;
    // Must be a byte that keeps the sequence open after its introducer, since one that ended it
    // would fail the check just below the limit.
    char filler;
};

const LongSequence long_sequences[] = {
    {"ControlSequence", "\x1b[", '1'},
    {"Ss3", "\x1bO", ';'},
    {"ControlSequenceAfterAlt", "\x1b\x1b[", '2'},
    {"Escapes", "\x1b", '\x1b'},
};

class FullBuffer : public ::testing::TestWithParam<LongSequence> {};

TEST_P(FullBuffer, EndsTheKey) {
    std::string typed = GetParam().introducer;
    // Keeps the introducer and pads with the filler to exactly max_key_bytes. The introducer must
    // be shorter than that, as resize would otherwise cut it.
    typed.resize(max_key_bytes, GetParam().filler);
    const auto* bytes = reinterpret_cast<const uint8_t*>(typed.data());
    // Both calls say that no pause has come, so only the count can make the difference. One byte
    // below the limit the key is still open, which shows that the limit does not strike early. At
    // the limit any other status will do, overlong included.
    EXPECT_EQ(decode_key(bytes, max_key_bytes - 1, false, true).status, DecodedKey::needs_more);
    EXPECT_NE(decode_key(bytes, max_key_bytes, false, true).status, DecodedKey::needs_more);
}

INSTANTIATE_TEST_SUITE_P(KeyDecoderLimits, FullBuffer, ::testing::ValuesIn(long_sequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
