#include "services/FileNames.h"

#include <QFile>
#include <QStringDecoder>

QString toQtFileName(const std::string& name)
{
    const QByteArray bytes(name.data(), static_cast<qsizetype>(name.size()));
    // Names written by the Windows program (project files, old options
    // files) may hold Latin-1 bytes that are no valid UTF-8: read those as
    // Latin-1 rather than lose their letters to replacement characters.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString checked = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : QFile::decodeName(bytes);
}

std::string fromQtFileName(const QString& name)
{
    const QByteArray bytes = QFile::encodeName(name);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}
