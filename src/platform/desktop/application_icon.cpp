#include "platform/desktop/application_icon.h"

#include <QFile>
#include <QString>

QIcon ApplicationIcon() {
    QIcon icon = QIcon::fromTheme(QStringLiteral("tvx"));
    if (!icon.isNull()) return icon;
    // Built in by the resource list of src/platform/desktop/CMakeLists.txt, one PNG per size.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString file = QStringLiteral(":/tvx/icons/%1x%1/tvx.png").arg(size);
        if (QFile::exists(file)) icon.addFile(file, QSize(size, size));
    }
    return icon;
}
