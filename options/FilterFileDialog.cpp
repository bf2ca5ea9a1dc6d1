#include "options/FilterFileDialog.h"

#include "math/Strings.h"

#include <QFileInfo>
#include <QLineEdit>

QString currentFilterExtension;

FilterFileDialog::FilterFileDialog(QWidget* parent, const char* name, bool modal)
    : QFileDialog(parent)
{
    setObjectName(QString::fromLatin1(name ? name : "FilterFileDialog"));
    setModal(modal);
    // The name field is read and rewritten on every filter change, which
    // only the program's own dialog lets us do.
    setOption(QFileDialog::DontUseNativeDialog, true);
}

FilterFileDialog::~FilterFileDialog() = default;

void FilterFileDialog::setInitialName(const QString& name)
{
    selectFile(name);
    initialName = name;
}

QString FilterFileDialog::filterExtension(const QString& filter)
{
    const qsizetype dot = filter.lastIndexOf(QLatin1Char('.'));
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    if (dot < 0 || close < dot)
        return QString();
    return filter.mid(dot, close - dot);
}

QString FilterFileDialog::selectedName() const
{
    const auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!field || field->text().isEmpty())
        return QString();
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return QString();
    QString path = files.first();
    if (QFileInfo(path).isDir() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

void FilterFileDialog::updateFilename(const QString& filter)
{
    const QString ext = filterExtension(filter);
    // A filter text without an extension leaves the name as it is.
    const QString selected = selectedName();
    if (!ext.isEmpty() && !selected.isEmpty()) {
        QString base;
        if (selected.endsWith(QLatin1Char('/'))) {
            // A folder is no file name to keep: propose the caller's name
            // (built with either separator) with the new extension.
            base = QString::fromStdString(getBaseName(initialName.toStdString()));
        } else {
            // The path as chosen, only its extension replaced; a dot in a
            // folder name is not the extension.
            const qsizetype slash = selected.lastIndexOf(QLatin1Char('/'));
            base = selected.left(slash + 1) + QString::fromStdString(getBaseName(selected.toStdString()));
        }
        selectFile(base + ext);
    }
    currentFilterExtension = ext;
}
