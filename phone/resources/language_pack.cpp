/*
 * Hands parsing, reading and code checks to platform::lang and adds the phone's own choices: the
 * file name prefix "Lang" and the folder in which packs are looked up.
 */
#include "language_pack.h"

#include <QCoreApplication>
#include <QString>

#include <system_error>

std::optional<LanguagePack> ParseLanguagePack(std::string_view contents, std::string* error)
{
    return platform::lang::Parse(contents, error);
}

std::optional<LanguagePack> ReadLanguagePack(const std::filesystem::path& file)
{
    return platform::lang::Read(file);
}

std::optional<std::string> NormalisedLanguageCode(std::string_view code)
{
    return platform::lang::NormalisedCode(code);
}

std::optional<std::filesystem::path> LanguagePackPath(const std::filesystem::path& folder,
                                                      std::string_view code)
{
    return platform::lang::PackPath(folder, "Lang", code);
}

std::filesystem::path LanguagePackFolder()
{
    // applicationDirPath needs an application object; before one exists the program's /proc link
    // gives the folder. If that fails, "Lang" is relative to the working directory.
    if (QCoreApplication::instance())
        return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "Lang";
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("Lang") : program.parent_path() / "Lang";
}
