#pragma once
// Where the phone's compiled-in images, cursors, icons and sounds live, and small loaders for
// them. Bitmaps are BMP files at ":/bitmap/<name or number>" (QImage reads them as they are),
// cursors ":/cursor/<id>.png", icons ":/icon/<id>.png", sounds ":/wave/<name>" (RIFF WAVE bytes).
#include <QByteArray>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QString>

#include <optional>
#include <string_view>

namespace PhoneResource {
// Bitmaps. The body is addressed by name, everything else by number.
inline constexpr std::string_view kBodyBitmap = "Phone";   // 182 x 472, magenta outside the phone
inline constexpr int kLampSheet = 260;                     // 60 x 60: 2 phase columns x 3 state rows of 30 x 20
inline constexpr int kLogOnBackground = 262;               // 320 x 179
inline constexpr int kPagePicture = 293;                   // 120 x 260, wizard and option pages, about box
// Key images: normal face above, pressed face below, each the size of the key's rectangle.
inline constexpr int kKeyCall = 216, kKeyHangUp = 217, kKeyDigit0 = 218;  // digits 1..9: 219..227
inline constexpr int kKeyStar = 228, kKeyHash = 229, kKeyClose = 231, kKeyFunctions = 232;
inline constexpr int kKeyMinimize = 233, kKeyAccount = 234, kKeyHelp = 237, kKeyPartner = 286;

// Cursors and icons.
inline constexpr int kHandCursor = 305;
inline constexpr QPoint kHandCursorHotSpot{10, 2};  // tip of the index finger in the 32 x 32 image
inline constexpr int kPhoneIcon = 31234;            // window icon of the phone
inline constexpr int kSettingsIcon = 31236;         // the log-on dialog's "Settings" button

inline constexpr std::string_view kTestSound = "TestWav";  // PCM mono 8000 Hz 8-bit, 17447 sample bytes
}  // namespace PhoneResource

// Makes sure the compiled-in resources are registered (they are at start-up; calling again is harmless).
void InitPhoneResources();

// An image of the given format ("BMP", "PNG"); null when it cannot be read.
QImage ReadResourceImage(const QString& path, const char* format);

QString BitmapResourcePath(int id);
QString BitmapResourcePath(std::string_view name);
QString CursorResourcePath(int id);
QString IconResourcePath(int id);
QString WaveResourcePath(std::string_view name);

// The hot spot of a cursor resource; (0, 0) for an unknown one.
QPoint CursorHotSpot(int id);
// The cursor with its hot spot; nothing when the resource is missing (the caller keeps the default).
std::optional<QCursor> LoadCursorResource(int id);
// A null icon when the resource is missing.
QIcon LoadIconResource(int id);
// The whole RIFF file; empty when missing.
QByteArray LoadWaveResource(std::string_view name);
