/*
 * Offers three ways to choose the RTP port and stores the choice in the registry. The up-down
 * control holds half the port, so doubling it gives only even ports, while the RTP text holds the
 * port itself. A change of that text fills in the RTCP text, so code sets only the former.
 * OnInitDialog turns the stored members into controls, and OnApply turns the controls back into
 * members and registry values.
 */
#include "settings_ui/advanced_page.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "registry/registry.h"
#include "settings_ui/up_down.h"

namespace {

constexpr int kDialogId = 319;
constexpr const char* kPortManagerKey = "Software\\Zephlin\\VOIP\\Port Manager";

}  // namespace

CAdvanced::CAdvanced() : CPropertyPage(kDialogId, "Advanced")
{
    auto* group = new QButtonGroup(this);
    dynamic_ = new QRadioButton(Text(kIdDynamic, "Dynamically assign RTP/RTCP Ports"), this);
    fixedPair_ = new QRadioButton(Text(kIdFixedPair, "RTP/RTCP Ports 6801/6802"), this);
    chosen_ = new QRadioButton(Text(kIdChosen, "Use the following RTP/RTCP Ports"), this);
    for (QRadioButton* b : {dynamic_, fixedPair_, chosen_}) {
        group->addButton(b);
        Body()->addWidget(b);
    }

    rtp_ = new QLineEdit(this);
    rtcp_ = new QLineEdit(this);
    upDown_ = new CUpDown(this);
    upDown_->setRange(1, 32767);
    auto* form = new QGridLayout;
    form->setContentsMargins(20, 4, 0, 0);
    const std::pair<const char*, QLineEdit*> rows[] = {{"RTP Port:", rtp_}, {"RTCP Port:", rtcp_}};
    int row = 0;
    for (const auto& [label, edit] : rows) {
        edit->setReadOnly(true);
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 7 + 16);
        form->addWidget(new QLabel(Text(2000 + row, label), this), row, 0);
        form->addWidget(edit, row, 1);
        ++row;
    }
    form->addWidget(upDown_, 0, 2);
    form->setColumnStretch(3, 1);
    Body()->addLayout(form);
    Body()->addStretch(1);
    setTabOrder(rtp_, upDown_);
    setTabOrder(upDown_, rtcp_);

    // Each change of the RTP text lands here, from code too: 6801 gives 6802, and an empty text
    // empties the other.
    connect(rtp_, &QLineEdit::textChanged, this, [this](const QString& text) {
        rtcp_->setText(text.isEmpty() ? QString() : QString::number(static_cast<uint32_t>(text.toInt() + 1)));
    });
    // The buttons use clicked, which setChecked does not emit, so showing the stored choice does
    // not mark the page as modified.
    connect(dynamic_, &QRadioButton::clicked, this, [this] {
        EnablePortFields(false);
        SetModified();
    });
    connect(fixedPair_, &QRadioButton::clicked, this, [this] {
        rtp_->setText(QString::number(kFixedRtpPort));
        EnablePortFields(false);
        SetModified();
    });
    connect(chosen_, &QRadioButton::clicked, this, [this] {
        EnablePortFields(true);
        // Takes the port back from the up-down control, replacing a 6801 left by the fixed pair:
        // position 3400 gives 6800.
        rtp_->setText(QString::number(upDown_->value() * 2));
        SetModified();
    });
    // The range keeps the port between 2 and 65534: the arrows stop there.
    connect(upDown_, &QSpinBox::valueChanged, this, [this](int position) {
        rtp_->setText(QString::number(position * 2));
        SetModified();
    });
}

void CAdvanced::EnablePortFields(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{rtp_, rtcp_, upDown_}) w->setEnabled(enabled);
}

void CAdvanced::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // Otherwise setValue would run the valueChanged handler, marking the page as modified and
    // writing a port text even for dynamic ports.
    const QSignalBlocker quiet(upDown_);
    upDown_->setValue(rtpPort / 2);
    if (dynamicPorts) {
        dynamic_->setChecked(true);
        EnablePortFields(false);
    } else if (rtpPort == kFixedRtpPort) {
        fixedPair_->setChecked(true);
        rtp_->setText(QString::number(kFixedRtpPort));
        EnablePortFields(false);
    } else {
        chosen_->setChecked(true);
        EnablePortFields(true);
        // Clearing the lowest bit agrees with the halved position: 7001 shows 7000, and 7001 / 2 =
        // 3500 doubles to 7000 as well.
        rtp_->setText(QString::number(rtpPort & ~1));
    }
}

bool CAdvanced::OnApply()
{
    auto key = platform::reg::Key::Create(platform::reg::Hive::CurrentUser, kPortManagerKey);
    if (!key) return true;
    const bool dynamic = dynamic_->isChecked();
    // The text 6801 can only mean the fixed pair, as the up-down control gives even ports. The
    // port is stored with dynamic ports too.
    const int32_t port = rtp_->text() == QString::number(kFixedRtpPort) ? kFixedRtpPort : upDown_->value() * 2;
    key->SetDword("DynamicRTP", dynamic ? 1 : 0);
    key->SetDword("RTP Port", static_cast<uint32_t>(port));
    dynamicPorts = dynamic;
    rtpPort = port;
    return true;
}
