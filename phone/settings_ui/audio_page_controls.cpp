/*
 * Builds and fills the controls shared by the audio pages. Device lists start with the automatic
 * entry, track bars report only what the user does with the thumb, and long check box texts move
 * to a label that follows the box's enabled state.
 */
#include "settings_ui/audio_page_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "call/rtc_engine.h"
#include "resources/string_table.h"

namespace {

constexpr uint32_t kAutomaticEntry = 5001;
constexpr int kVolumeTick = 8191;

// Keeps a label enabled exactly when the widget it watches is.
class EnabledFollower : public QObject {
public:
    // The label owns its follower, so the two are deleted together.
    explicit EnabledFollower(QLabel* label) : QObject(label), label_(label) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::EnabledChange) label_->setEnabled(static_cast<QWidget*>(watched)->isEnabled());
        // False lets the event go on to the watched widget.
        return false;
    }

private:
    QLabel* label_;
};

}  // namespace

int FillDeviceList(QComboBox* list, RtcEngine* rtc, int direction)
{
    // Clearing and refilling change the current entry; listeners must not take that for a choice
    // by the user.
    const QSignalBlocker quiet(list);
    list->clear();
    list->addItem(QString::fromStdString(LoadString(kAutomaticEntry)));
    if (!rtc) return 0;
    const std::vector<std::string> names = rtc->DeviceNames(direction);
    for (const std::string& name : names) list->addItem(QString::fromStdString(name));
    // The automatic entry is not counted: device n of the engine, from 0, is at row n + 1.
    return static_cast<int>(names.size());
}

QComboBox* MakeDeviceList(QWidget* parent)
{
    auto* list = new QComboBox(parent);
    FillDeviceList(list, nullptr, RtcEngine::kMicrophone);  // without an engine, the automatic entry alone
    return list;
}

QSlider* MakeVolumeTrackBar(QWidget* parent, std::function<void(int)> dragged)
{
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setRange(0, 65535);
    bar->setTickInterval(kVolumeTick);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setSingleStep(kVolumeTick / 8);
    bar->setPageStep(kVolumeTick);
    // These two signals, unlike valueChanged, stay silent when code calls setValue, so showing a
    // volume does not set it.
    QObject::connect(bar, &QSlider::sliderMoved, bar, [dragged](int v) { dragged(v); });
    QObject::connect(bar, &QSlider::sliderReleased, bar, [bar, dragged] { dragged(bar->value()); });
    return bar;
}

QHBoxLayout* WrappedCheckBox(QCheckBox* box)
{
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(box->text(), box->parentWidget());
    label->setWordWrap(true);
    label->setBuddy(box);
    box->setText(QString());
    // With its own text gone, the box still needs a name for screen readers.
    box->setAccessibleName(label->text());
    // The label goes grey with the box.
    box->installEventFilter(new EnabledFollower(label));
    // The follower sees only later changes, so the present state is copied once.
    label->setEnabled(box->isEnabled());
    row->addWidget(box, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    return row;
}
