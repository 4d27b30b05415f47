/*
 * Stands in for the phone by writing the actions asked of it into log, in call order and each
 * ended by ";", so a test can compare a whole sequence as one string. State queries answer from
 * public fields that the test sets beforehand. Some actions change those fields too, but PlaceCall
 * and HangUp leave inCall alone, so the test moves the call along itself. RunUntil turns the event
 * loop for actions that arrive through it.
 */
#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <string>
#include <vector>

#include "integration/phone_control.h"

// Records what the access interface and the handset bridge do to the phone.
class FakePhone : public PhoneControl {
public:
    bool LoggedOff() const override { return loggedOff; }
    bool InCall() const override { return inCall; }
    bool Muted() const override { return muted; }
    int DisplayState() const override { return displayState; }
    const std::string& DisplayNumber() const override { return number; }
    std::vector<std::string> RedialNumbers() const override { return redial; }
    // The character also joins number, so what is pressed counts as dialled until the test clears
    // it.
    void PressKeypadChar(char c) override { log += std::string("press ") + c + ";"; number += c; }
    void ReleaseKeypadChar(char c) override { log += std::string("release ") + c + ";"; }
    void DeleteLastChar() override { log += "back;"; }
    void SetDisplayNumber(const std::string& n) override { log += "number " + n + ";"; number = n; }
    void PlaceCall() override { log += "call;"; }
    void HangUp(bool report) override { log += report ? "hangup report;" : "hangup;"; }
    void Redial(int ms) override { log += "redial " + std::to_string(ms) + ";"; }
    void StepVolume(bool louder) override { log += louder ? "louder;" : "softer;"; }
    void SetMuted(bool m) override { log += m ? "mute;" : "unmute;"; muted = m; }
    void RunCommand(int id) override { log += "command " + std::to_string(id) + ";"; }
    int32_t DeviceChoice(Device d) const override { return choice[d]; }
    // Not logged; the value shows only when ApplyDeviceChoices writes both choices, microphone
    // first.
    void SetDeviceChoice(Device d, int32_t c) override { choice[d] = c; }
    void ApplyDeviceChoices() override { log += "apply " + std::to_string(choice[kMicrophone]) + "," + std::to_string(choice[kSpeaker]) + ";"; }
    bool PreferDevice(Device d, const std::string& name) override {
        log += "prefer " + std::to_string(d) + " " + name + ";";
        // The one name that makes the call fail, for tests of a device that cannot be had.
        return name != "refused";
    }
    std::vector<std::string> DeviceNames(Device) const override { return {"Built-in", "USB Headset"}; }
    void SetEchoCancel(bool on) override { log += on ? "echo on;" : "echo off;"; }
    void Minimise() override { log += "minimise;"; }
    void ShowNormally() override { log += "show;"; }
    void OpenCallListPicker() override { log += "picker;"; }
    PickerControl* OpenPicker() override { return picker; }

    bool loggedOff = false, inCall = false, muted = false;
    int displayState = 0;
    // Not owned; the test points it at a picker of its own, and null means that none is open.
    PickerControl* picker = nullptr;
    std::string number, log;
    std::vector<std::string> redial{"+4411", "5552", "", "7777"};
    int32_t choice[2] = {0, 0};
};

// Runs the event loop until done() holds or the time is up.
inline bool RunUntil(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // Asked once more after the time is up, so a condition met in the last turn still counts.
    return done();
}
