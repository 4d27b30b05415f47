#pragma once
// What the access interface and the handset bridge do to the phone: its keys, number, calls,
// volume, mute, devices and commands. The main window implements it; everything runs on the
// window thread.
#include <cstdint>
#include <string>
#include <vector>

// The call list picker while it is open.
class PickerControl {
public:
    // '1' to '9' the rows 1 to 9, '0' the tenth, only rows that hold a number.
    virtual void SelectByKey(char digit) = 0;
    // The previous (-1) or next (+1) row; the first when none is selected.
    virtual void MoveSelection(int delta) = 0;
    virtual void Choose() = 0;  // the selected number into the display
    virtual void Close() = 0;
    virtual ~PickerControl() = default;
};

class PhoneControl {
public:
    enum Device { kSpeaker = 0, kMicrophone = 1 };

    virtual bool LoggedOff() const = 0;
    virtual bool InCall() const = 0;
    virtual bool Muted() const = 0;
    virtual int DisplayState() const = 0;  // the status text index (0 Ready, 11 Ended)
    virtual const std::string& DisplayNumber() const = 0;
    virtual std::vector<std::string> RedialNumbers() const = 0;  // the call list, newest first

    // A keypad character ('0'-'9', '*', '.', '#', '+') pressed or released as the keyboard does.
    virtual void PressKeypadChar(char c) = 0;
    virtual void ReleaseKeypadChar(char c) = 0;
    virtual void DeleteLastChar() = 0;
    // Becomes the display number, normalised with the stored prefixes, and is shown.
    virtual void SetDisplayNumber(const std::string& number) = 0;
    virtual void PlaceCall() = 0;
    virtual void HangUp(bool reportCall) = 0;
    // Redial (the last number into the display), then autoCall with timer 7 at delayMs.
    virtual void Redial(int delayMs) = 0;
    virtual void StepVolume(bool louder) = 0;
    virtual void SetMuted(bool muted) = 0;
    // A command of the window's command table (web pages, context menu, wizards).
    virtual void RunCommand(int id) = 0;

    virtual void SetEchoCancel(bool on) = 0;
    virtual void Minimise() = 0;
    virtual void ShowNormally() = 0;
    virtual void OpenCallListPicker() = 0;
    // The picker while it is open, else null.
    virtual PickerControl* OpenPicker() = 0;

    // Audio devices: the user's choices (0 automatic, n the n-th device), applied to the engine.
    virtual int32_t DeviceChoice(Device device) const = 0;
    virtual void SetDeviceChoice(Device device, int32_t choice) = 0;
    virtual void ApplyDeviceChoices() = 0;
    // The engine's preferred device by name; false when it refused (or there is no engine).
    virtual bool PreferDevice(Device device, const std::string& name) = 0;
    virtual std::vector<std::string> DeviceNames(Device device) const = 0;

protected:
    ~PhoneControl() = default;
};
