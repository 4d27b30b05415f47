/*
 * Reads the add-ins registered under the current user's key and starts a chosen one as a detached
 * process. ReadAddIns checks only presence and length; the file name and folder are checked by
 * StartAddIn, just before the launch.
 */
#include "core/add_ins.h"

#include <optional>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "core/settings_store.h"
#include "registry/registry.h"

namespace {

// Buffer sizes of the registration's values and sub-key names, their terminating zero included.
constexpr size_t kAppBytes = 128;
constexpr size_t kPathBytes = 255;
constexpr size_t kNameBytes = 128;
constexpr size_t kSubKeyNameBytes = 128;

std::optional<std::string> ReadLimited(const platform::reg::Key& key, const char* value, size_t bufferBytes)
{
    std::optional<std::string> text = key.GetString(value);
    // A value too long counts as absent and is not cut: 127 bytes and the terminating zero just
    // fit a buffer of 128.
    if (!text || text->size() + 1 > bufferBytes) return std::nullopt;
    return text;
}

bool IsPlainFileName(const std::string& name)
{
    // A slash or ".." would let the joined path leave the add-in's folder, and a zero byte would
    // end it early as a C string.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

std::vector<AddIn> ReadAddIns()
{
    std::vector<AddIn> addIns;
    const std::string path = std::string(SettingsStore::kApplicationKey) + "\\AddIns";
    std::optional<platform::reg::Key> key = platform::reg::Key::Open(platform::reg::Hive::CurrentUser, path);
    if (!key) return addIns;
    for (const std::string& subKeyName : key->SubKeys()) {
        if (subKeyName.size() + 1 > kSubKeyNameBytes) continue;
        const platform::reg::Key subKey = key->OpenChild(subKeyName);
        std::optional<std::string> app = ReadLimited(subKey, "App", kAppBytes);
        std::optional<std::string> folder = ReadLimited(subKey, "Path", kPathBytes);
        std::optional<std::string> name = ReadLimited(subKey, "Name", kNameBytes);
        if (app && folder && name) addIns.push_back(AddIn{*name, *folder, *app});
    }
    return addIns;
}

bool StartAddIn(const AddIn& addIn)
{
    if (!IsPlainFileName(addIn.app) || !addIn.path.starts_with('/') ||
        addIn.path.find('\0') != std::string::npos)
        return false;
    const QString folder = QString::fromStdString(addIn.path);
    const QString program = folder + '/' + QString::fromStdString(addIn.app);
    // Program and argument are passed separately, so blanks in the path need no quoting. The
    // result tells only whether the program started; nobody waits for its end.
    return QProcess::startDetached(program, QStringList{QStringLiteral("Pelmora")}, folder);
}
