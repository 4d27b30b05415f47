/*
 * Ties a check box to a mixer switch in both directions. Binding opens the control and reads
 * values_; a click changes one item and writes the whole set back, and a posted change message
 * makes the box read the switch again.
 */
#include "settings_ui/mixer_check_box.h"

#include "window/window_message.h"

CMixerCheckBox::CMixerCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    setEnabled(false);
    connect(this, &QCheckBox::clicked, this, &CMixerCheckBox::OnClicked);
}

bool CMixerCheckBox::Bind(const std::string& driver, const std::string& deviceName, int item)
{
    return BindMixer(CMixerControl::MixerOf(driver, deviceName), item);
}

bool CMixerCheckBox::BindMixer(const std::string& mixer, int item)
{
    setEnabled(false);
    values_.clear();
    // Open closes the earlier control first, so a failure leaves the box unbound as well as
    // disabled.
    if (!control_.Open(mixer, this)) return false;
    // One item per channel; only the first, unless another is asked for and present.
    if (item < 0 || item >= control_.Channels()) {
        control_.Close();
        return false;
    }
    item_ = item;
    if (control_.Read(values_)) {
        setEnabled(true);
        setChecked(values_[static_cast<size_t>(item_)] != 0);
    }
    return true;
}

void CMixerCheckBox::OnClicked()
{
    if (!control_.IsOpen() || values_.empty()) return;
    int32_t& v = values_[static_cast<size_t>(item_)];
    // The new state is the opposite of the last value read, not Qt's own toggle; setChecked then
    // brings the box in line and emits no clicked signal.
    v = v ? 0 : 1;
    setChecked(v != 0);
    control_.Write(values_);
}

void CMixerCheckBox::ShowValue()
{
    if (control_.Read(values_)) setChecked(values_[static_cast<size_t>(item_)] != 0);
}

bool CMixerCheckBox::event(QEvent* e)
{
    if (e->type() == WindowMessageEvent::EventType()) {
        const auto* m = static_cast<WindowMessageEvent*>(e);
        if (m->message == MM_MIXM_CONTROL_CHANGE && m->lParam == CMixerControl::kControlId && control_.IsOpen())
            ShowValue();
        return true;
    }
    return QCheckBox::event(e);
}
