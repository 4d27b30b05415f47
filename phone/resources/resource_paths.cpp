#include "resource_paths.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>

void InitPhoneResources()
{
    // The resource object library registers itself through a static initialiser; this keeps the
    // library's objects referenced and gives callers one place that states the dependency.
    Q_INIT_RESOURCE(phone_images);
}

namespace {
QString Path(const char* folder, const QString& name)
{
    InitPhoneResources();
    return QStringLiteral(":/%1/%2").arg(QLatin1String(folder), name);
}
}  // namespace

QString BitmapResourcePath(int id) { return Path("bitmap", QString::number(id)); }

QString BitmapResourcePath(std::string_view name)
{
    return Path("bitmap", QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

QString CursorResourcePath(int id) { return Path("cursor", QString::number(id) + ".png"); }

QString IconResourcePath(int id) { return Path("icon", QString::number(id) + ".png"); }

QString WaveResourcePath(std::string_view name)
{
    return Path("wave", QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

QImage ReadResourceImage(const QString& path, const char* format)
{
    // Qt otherwise loads every image plugin to ask which one reads the file.
    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QPoint CursorHotSpot(int id)
{
    return id == PhoneResource::kHandCursor ? PhoneResource::kHandCursorHotSpot : QPoint(0, 0);
}

std::optional<QCursor> LoadCursorResource(int id)
{
    const QPixmap image = QPixmap::fromImage(ReadResourceImage(CursorResourcePath(id), "PNG"));
    if (image.isNull())
        return std::nullopt;
    const QPoint hotSpot = CursorHotSpot(id);
    return QCursor(image, hotSpot.x(), hotSpot.y());
}

QIcon LoadIconResource(int id)
{
    const QString path = IconResourcePath(id);
    return QFile::exists(path) ? QIcon(QPixmap::fromImage(ReadResourceImage(path, "PNG"))) : QIcon();
}

QByteArray LoadWaveResource(std::string_view name)
{
    QFile file(WaveResourcePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
