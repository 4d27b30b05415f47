#pragma once
// "Advanced" (dialog 319): the local RTP port of calls, chosen by the SIP engine, the fixed pair
// 6801/6802, or an even port picked with the up-down control (RTCP is always the next port).
// Applying writes DynamicRTP and RTP Port under Software\Zephlin\VOIP\Port Manager.
#include <cstdint>

#include "settings_ui/property_page.h"

class CUpDown;
class QLineEdit;
class QRadioButton;

class CAdvanced : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int kIdDynamic = 1037, kIdChosen = 1038, kIdFixedPair = 1039;
    static constexpr int kIdRtpPort = 118, kIdRtcpPort = 1000, kIdUpDown = 1044;
    static constexpr int32_t kFixedRtpPort = 6801;

    CAdvanced();

    bool dynamicPorts = true;
    int32_t rtpPort = kFixedRtpPort;

    QRadioButton* DynamicButton() const { return dynamic_; }
    QRadioButton* ChosenButton() const { return chosen_; }
    QRadioButton* FixedPairButton() const { return fixedPair_; }
    QLineEdit* RtpEdit() const { return rtp_; }
    QLineEdit* RtcpEdit() const { return rtcp_; }
    CUpDown* UpDown() const { return upDown_; }

    bool OnApply() override;

protected:
    void OnInitDialog() override;

private:
    void EnablePortFields(bool enabled);

    QRadioButton* dynamic_ = nullptr;
    QRadioButton* fixedPair_ = nullptr;
    QRadioButton* chosen_ = nullptr;
    QLineEdit* rtp_ = nullptr;
    QLineEdit* rtcp_ = nullptr;
    CUpDown* upDown_ = nullptr;
};
