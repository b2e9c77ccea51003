/*
 * Translates between stored key codes and X key symbols with one fixed table that is read in both
 * directions. One lookup searches the table itself, the other an inverted copy built from it, so
 * an entry added to the table works both ways. The table holds letters in lower case and no
 * shifted punctuation, so a symbol typed with Shift has to be folded to its unshifted form before
 * the reverse lookup can find it. The maps are built on first use and never change afterwards.
 */
#include "platform/KeySymMap.h"

#include <X11/keysym.h>

#include <unordered_map>

namespace KeySymMap {

namespace {

// Each code may appear only once: a repeated one would be dropped without an error. The reference
// stays valid for the rest of the program, as the map is a static.
const std::unordered_map<quint32, quint32> &table() {
    static const std::unordered_map<quint32, quint32> map = {
        // Letters and digits: the lower-case symbol is on the key's first level.
        {0, XK_a},
        {11, XK_b},
        {8, XK_c},
        {2, XK_d},
        {14, XK_e},
        {3, XK_f},
        {5, XK_g},
        {4, XK_h},
        {34, XK_i},
        {38, XK_j},
        {40, XK_k},
        {37, XK_l},
        {46, XK_m},
        {45, XK_n},
        {31, XK_o},
        {35, XK_p},
        {12, XK_q},
        {15, XK_r},
        {1, XK_s},
        {17, XK_t},
        {32, XK_u},
        {9, XK_v},
        {13, XK_w},
        {7, XK_x},
        {16, XK_y},
        {6, XK_z},
        {29, XK_0},
        {18, XK_1},
        {19, XK_2},
        {20, XK_3},
        {21, XK_4},
        {23, XK_5},
        {22, XK_6},
        {26, XK_7},
        {28, XK_8},
        {25, XK_9},
        // Punctuation of the ANSI layout.
        {27, XK_minus},
        {24, XK_equal},
        {33, XK_bracketleft},
        {30, XK_bracketright},
        {41, XK_semicolon},
        {39, XK_apostrophe},
        {43, XK_comma},
        {47, XK_period},
        {44, XK_slash},
        {42, XK_backslash},
        {50, XK_grave},
        // Editing keys. The key labelled "Delete" on that keyboard erases
        // backwards, which is BackSpace here; "forward delete" is Delete.
        {49, XK_space},
        {48, XK_Tab},
        {36, XK_Return},
        {51, XK_BackSpace},
        {53, XK_Escape},
        {117, XK_Delete},
        {114, XK_Insert},
        {115, XK_Home},
        {119, XK_End},
        {116, XK_Prior},
        {121, XK_Next},
        {123, XK_Left},
        {124, XK_Right},
        {125, XK_Down},
        {126, XK_Up},
        // Function keys.
        {122, XK_F1},
        {120, XK_F2},
        {99, XK_F3},
        {118, XK_F4},
        {96, XK_F5},
        {97, XK_F6},
        {98, XK_F7},
        {100, XK_F8},
        {101, XK_F9},
        {109, XK_F10},
        {103, XK_F11},
        {111, XK_F12},
        {105, XK_F13},
        {107, XK_F14},
        {113, XK_F15},
        {106, XK_F16},
        {64, XK_F17},
        {79, XK_F18},
        {80, XK_F19},
        {90, XK_F20},
        // Keypad.
        {82, XK_KP_0},
        {83, XK_KP_1},
        {84, XK_KP_2},
        {85, XK_KP_3},
        {86, XK_KP_4},
        {87, XK_KP_5},
        {88, XK_KP_6},
        {89, XK_KP_7},
        {91, XK_KP_8},
        {92, XK_KP_9},
        {65, XK_KP_Decimal},
        {67, XK_KP_Multiply},
        {69, XK_KP_Add},
        {75, XK_KP_Divide},
        {76, XK_KP_Enter},
        {78, XK_KP_Subtract},
        {81, XK_KP_Equal},
    };
    return map;
}

}  // namespace

// Code 0 is a real key (XK_a), so callers must test whether the optional holds a value, not
// whether the code or result is zero. A code without an entry, such as 10, gives nullopt.
std::optional<quint32> keysymForKeyCode(quint32 keyCode) {
    const auto &map = table();
    const auto it = map.find(keyCode);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

std::optional<quint32> keyCodeForKeysym(quint32 keysym) {
    // Inverted once, on the first call. Nothing is lost, because no symbol occurs twice in the
    // table; if two codes shared one, emplace would keep whichever the unordered iteration met
    // first. Keypad keys stay distinct: XK_1 gives 18, XK_KP_1 gives 83.
    static const std::unordered_map<quint32, quint32> reverse = [] {
        std::unordered_map<quint32, quint32> map;
        for (const auto &[code, symbol] : table()) map.emplace(symbol, code);
        return map;
    }();
    const auto it = reverse.find(keysym);
    if (it == reverse.end()) return std::nullopt;
    return it->second;
}

quint32 unshiftedKeysym(quint32 keysym) {
    // Capitals and small letters are two unbroken runs in the same order, so the offset carries
    // over: XK_Q is 16 past XK_A and becomes XK_q.
    if (keysym >= XK_A && keysym <= XK_Z) return keysym - XK_A + XK_a;
    // The second level of the ANSI layout's digit and punctuation keys.
    static const std::unordered_map<quint32, quint32> shifted = {
        {XK_exclam, XK_1},
        {XK_at, XK_2},
        {XK_numbersign, XK_3},
        {XK_dollar, XK_4},
        {XK_percent, XK_5},
        {XK_asciicircum, XK_6},
        {XK_ampersand, XK_7},
        {XK_asterisk, XK_8},
        {XK_parenleft, XK_9},
        {XK_parenright, XK_0},
        {XK_underscore, XK_minus},
        {XK_plus, XK_equal},
        {XK_braceleft, XK_bracketleft},
        {XK_braceright, XK_bracketright},
        {XK_colon, XK_semicolon},
        {XK_quotedbl, XK_apostrophe},
        {XK_less, XK_comma},
        {XK_greater, XK_period},
        {XK_question, XK_slash},
        {XK_bar, XK_backslash},
        {XK_asciitilde, XK_grave},
        {XK_ISO_Left_Tab, XK_Tab},
    };
    // No result is itself a key of this map, so folding twice changes nothing more. XK_dollar
    // becomes XK_4, which keyCodeForKeysym turns into 21.
    const auto it = shifted.find(keysym);
    return it == shifted.end() ? keysym : it->second;
}

}  // namespace KeySymMap
