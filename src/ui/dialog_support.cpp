#include "ui/dialog_support.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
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

namespace {

// A label holding one link that behaves as one stop of the dialog's Tab chain: QLabel walks the
// focus through its links on Tab and, with a single link, never hands it on (a keyboard user was
// caught there). Enter or Space follows the link.
class CLinkLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if (event->modifiers() == Qt::NoModifier &&
            (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            emit linkActivated(QStringLiteral("changelog"));
            return;
        }
        QLabel::keyPressEvent(event);
    }
};

}  // namespace

QLabel* MakeLinkLabel(QWidget* parent, const QString& text, std::function<void()> onClicked) {
    auto* link = new CLinkLabel("<a href=\"changelog\">" + text + "</a>", parent);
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
    // The dialog opens with the focus on its answer, not on the link before it.
    button->setFocus(Qt::OtherFocusReason);
    QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::accept);
    return button;
}

}  // namespace tvx_ui
