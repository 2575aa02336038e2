#include "ui/dialog_support.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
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

QLabel* MakeIconLabel(QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setPixmap(AppIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return icon;
}

QLabel* MakeTextLabel(QWidget* parent) {
    auto* text = new QLabel(parent);
    text->setObjectName("text1000");
    text->setTextFormat(Qt::PlainText);
    return text;
}

QLabel* MakeLinkLabel(QWidget* parent, const QString& text, std::function<void()> onClicked) {
    auto* link = new QLabel("<a href=\"changelog\">" + text + "</a>", parent);
    link->setObjectName("link1004");
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QObject::connect(link, &QLabel::linkActivated, parent, [onClicked = std::move(onClicked)] { onClicked(); });
    return link;
}

QPushButton* MakeAcceptButton(QDialog* dialog, const QString& text, int minimumWidth) {
    auto* button = new QPushButton(text, dialog);
    button->setObjectName("ok1");
    button->setDefault(true);
    button->setAutoDefault(true);
    button->setMinimumWidth(minimumWidth);
    QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::accept);
    return button;
}

}  // namespace tvx_ui
