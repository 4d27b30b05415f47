#pragma once
// What the microphone and speaker pages share: the device list of one direction, with the
// automatic entry first, and the volume track bar that sets the engine's volume only while its
// thumb is dragged or released.
#include <functional>

#include <QSlider>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class RtcEngine;

// Refills `list`: string 5001 "<<Auto Select System Default>>", then the engine's devices of the
// direction (RtcEngine::kMicrophone or kSpeaker). Answers the number of devices.
int FillDeviceList(QComboBox* list, RtcEngine* rtc, int direction);
// A device list holding the automatic entry until it is first filled, so that the wizard is as wide
// as that entry needs before the page is first shown, and does not widen on reaching the page.
QComboBox* MakeDeviceList(QWidget* parent);

// A horizontal track bar 0 to 65535 with a tick every 8191. `dragged` gets the position on the
// thumb's track and release; keys and clicks beside the thumb move only the bar.
QSlider* MakeVolumeTrackBar(QWidget* parent, std::function<void(int)> dragged);

// A check box whose long text wraps: the text moves to a label beside the box.
QHBoxLayout* WrappedCheckBox(QCheckBox* box);
