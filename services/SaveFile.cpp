#include "services/SaveFile.h"

#include <QSaveFile>

bool commitSaveFile(QSaveFile& file)
{
    if (!file.isOpen())
        return false;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        file.commit(); // closes the device; the target stays as it was
        return false;
    }
    return file.commit();
}
