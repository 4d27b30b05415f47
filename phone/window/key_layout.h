#pragma once
// Where the phone's keys sit on the skin, with their control identifiers, window texts, images and
// tooltip strings.
#include <array>
#include <cstdint>

#include "window/skin_rect.h"

// Control and command identifiers of the keys.
inline constexpr int kIdClose = 101;
inline constexpr int kIdMinimize = 102;
inline constexpr int kIdCall = 103;
inline constexpr int kIdHangUp = 104;
inline constexpr int kIdDigit0 = 105;  // digits 105-114, star 115, hash 116
inline constexpr int kIdStar = 115;
inline constexpr int kIdHash = 116;
inline constexpr int kIdDeleteLast = 117;  // command: delete the last character of the number
inline constexpr int kIdAccount = 122;
inline constexpr int kIdFunctions = 136;
inline constexpr int kIdMicrophoneSlider = 152;
inline constexpr int kIdSpeakerSlider = 153;
inline constexpr int kIdPartner = 32771;
inline constexpr int kIdHelp = 57670;

inline constexpr int kKeyCount = 21;  // entry 18 is not used
inline constexpr int kKeypadKeys = 12;
inline constexpr int kEntryAccount = 15, kEntryHelp = 14, kEntryPartner = 19, kEntryFunctions = 20;

struct KeySpec {
    int entry;
    int id;
    const char* text;
    SkinRect rect;
    int image;
    uint32_t tipString;  // 0: speed dial (keypad) or the web server (partner banner)
};

inline constexpr std::array<KeySpec, 20> kKeyTable{{
    {0, 105, "0", {70, 402, 109, 426}, 218, 0},
    {1, 106, "1", {22, 320, 62, 345}, 219, 0},
    {2, 107, "2", {70, 316, 109, 341}, 220, 0},
    {3, 108, "3", {118, 318, 158, 344}, 221, 0},
    {4, 109, "4", {22, 351, 61, 375}, 222, 0},
    {5, 110, "5", {70, 344, 110, 369}, 223, 0},
    {6, 111, "6", {118, 349, 158, 373}, 224, 0},
    {7, 112, "7", {22, 380, 62, 405}, 225, 0},
    {8, 113, "8", {70, 374, 110, 398}, 226, 0},
    {9, 114, "9", {118, 379, 158, 404}, 227, 0},
    {10, 115, "*", {22, 411, 63, 435}, 228, 0},
    {11, 116, "#", {118, 409, 158, 433}, 229, 0},
    {12, 103, "Call", {69, 213, 114, 258}, 216, 4012},
    {13, 104, "Hang", {126, 244, 163, 271}, 217, 4013},
    {14, 57670, "Help", {141, 212, 167, 234}, 237, 4015},
    {15, 122, "Dollar", {12, 213, 39, 235}, 234, 4014},
    {16, 101, "Close", {144, 21, 165, 36}, 231, 4016},
    {17, 102, "Min", {120, 7, 141, 22}, 233, 4017},
    {19, 32771, "Partner", {20, 53, 161, 83}, 286, 0},
    {20, 136, "Functions", {17, 244, 56, 271}, 232, 4024},
}};

inline constexpr SkinRect kNumberArea{35, 122, 147, 171};
inline constexpr SkinRect kStatusLine{22, 182, 160, 200};
inline constexpr SkinRect kBalanceLine{22, 97, 160, 112};
inline constexpr SkinRect kLampRect{14, 16, 44, 36};
inline constexpr SkinRect kSpeakerSliderRect{51, 275, 131, 293};
inline constexpr SkinRect kMicrophoneSliderRect{51, 293, 131, 311};

// Rectangle tools of the window's tooltip.
inline constexpr int kToolStatusLine = 1, kToolLamp = 2, kToolBalance = 3, kToolNumber = 4;
