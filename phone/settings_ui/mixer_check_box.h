#pragma once
// CMixerCheckBox: a check box bound to an on/off control of the sound card's mixer (the
// microphone's automatic gain control). Disabled while unbound; a click flips the control's value
// (only the item's, other channels keep theirs); a change made by another program shows at once.
#include <cstdint>
#include <string>
#include <vector>

#include <QCheckBox>

#include "settings_ui/mixer_control.h"

class CMixerCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CMixerCheckBox(const QString& text, QWidget* parent = nullptr);

    // Binds the box to the gain switch of the card behind a sound device (see CMixerControl);
    // closes what was bound before. False (the box disabled) when the device has none.
    bool Bind(const std::string& driver, const std::string& deviceName, int item = 0);
    // Binds directly to a mixer by its alsa-lib name.
    bool BindMixer(const std::string& mixer, int item = 0);
    const CMixerControl& Control() const { return control_; }

protected:
    bool event(QEvent* e) override;

private:
    void OnClicked();
    void ShowValue();

    CMixerControl control_;
    int item_ = 0;
    std::vector<int32_t> values_;
};
