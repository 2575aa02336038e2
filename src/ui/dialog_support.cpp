#include "ui/dialog_support.h"

#include <QApplication>
#include <QFile>
#include <QStyle>

#include "app/file_path.h"

namespace tvx_ui {

QString ToQ(const std::wstring& text) { return QString::fromStdWString(text); }

std::wstring FromQ(const QString& text) { return text.toStdWString(); }

QString PathToQ(const std::wstring& path) {
    const std::string bytes = ToFsPath(path);
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::wstring PathFromQ(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    return FromFsPath(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QIcon AppIcon() {
    QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) return icon;
    return QApplication::style()->standardIcon(QStyle::SP_MediaPlay);
}

}  // namespace tvx_ui
