// A stand-in for the desktop's screen saver on a test's own session bus: it answers
// org.freedesktop.ScreenSaver Inhibit and UnInhibit and writes each call, one line each, to the
// file it is given ("ready" once it owns the name).
#include <cstdio>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>

namespace {

FILE* logFile = nullptr;

void Log(const QString& line)
{
    std::fprintf(logFile, "%s\n", line.toUtf8().constData());
    std::fflush(logFile);
}

}  // namespace

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public slots:
    Q_SCRIPTABLE uint Inhibit(const QString& application, const QString& reason)
    {
        Log(QStringLiteral("Inhibit %1 %2 (%3)").arg(application).arg(next_).arg(reason));
        return next_++;
    }
    Q_SCRIPTABLE void UnInhibit(uint cookie) { Log(QStringLiteral("UnInhibit %1").arg(cookie)); }

private:
    uint next_ = 1;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2 || !(logFile = std::fopen(argv[1], "a"))) return 2;
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeScreenSaver saver;
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver, QDBusConnection::ExportScriptableSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")))
        return 1;
    Log(QStringLiteral("ready"));
    return app.exec();
}

#include "fake_screen_saver.moc"
