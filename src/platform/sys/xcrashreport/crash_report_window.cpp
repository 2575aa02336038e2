/*
 * Collects what is known about one crash into a plain value and lays it out in a widget.
 * LoadCrashReport does the file access and records failures in the value itself, so a folder with
 * neither file still yields something to show. Heading and FilesText only format that value, and
 * the window copies their text into its labels, so no report file is read again afterwards.
 */
#include "crash_report_window.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr qint64 kMaxLogBytes = 1 << 20;
}

QString CrashReportContent::Heading() const {
    QString program = programFileName.isEmpty() ? QStringLiteral("The program") : programFileName;
    QString version = versionText.isEmpty() ? QString() : QStringLiteral(" ") + versionText;
    // Both values go in with one arg call, so a "%1" or "%2" inside the program name is not
    // replaced in turn. With both strings empty the line reads "The program ended unexpectedly."
    return QStringLiteral("%1%2 ended unexpectedly.").arg(program, version);
}

QString CrashReportContent::FilesText() const {
    QString text = QStringLiteral("The crash report was saved in the folder:\n%1\n\n").arg(folder);
    text += errorLogRead ? QStringLiteral("Error log: %1\n").arg(errorLogPath)
                         : QStringLiteral("Error log: %1 (missing)\n").arg(errorLogPath);
    // Zero counts as present: an empty dump file is listed with "(0 bytes)", and only the initial
    // -1 gives "(missing)".
    text += dumpSize >= 0 ? QStringLiteral("Crash dump: %1 (%2 bytes)").arg(dumpPath).arg(dumpSize)
                          : QStringLiteral("Crash dump: %1 (missing)").arg(dumpPath);
    return text;
}

CrashReportContent LoadCrashReport(const QString& programFileName, const QString& versionText, const QString& folder) {
    CrashReportContent c;
    c.programFileName = programFileName;
    c.versionText = versionText;
    c.folder = folder;
    QString base = folder;
    // An empty folder gets no slash, so the files are then looked up in the current directory and
    // not in the root.
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    c.errorLogPath = base + QStringLiteral("ERRORLOG.TXT");
    c.dumpPath = base + QStringLiteral("CRASH.DMP");
    QFile log(c.errorLogPath);
    if (log.open(QIODevice::ReadOnly)) {
        QByteArray bytes = log.read(kMaxLogBytes);
        c.errorLog = QString::fromUtf8(bytes);
        // The mark depends on what is left after the read: a log of exactly 1,048,576 bytes is
        // shown whole without it.
        if (!log.atEnd()) c.errorLog += QStringLiteral("\n[... truncated]\n");
        // Set once the file opens, so an empty log still counts as read.
        c.errorLogRead = true;
    } else {
        c.errorLog = QStringLiteral("The error log %1 could not be read.").arg(c.errorLogPath);
    }
    QFileInfo dump(c.dumpPath);
    // A directory of that name is no dump: dumpSize then stays -1.
    if (dump.isFile()) c.dumpSize = dump.size();
    return c;
}

CCrashReportWindow::CCrashReportWindow(const CrashReportContent& content, QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Crash Report"));
    auto* layout = new QVBoxLayout(this);

    // Plain text: the names and the folder come from the command line and must not be read as
    // rich text (a QLabel guesses the format otherwise).
    auto* heading = new QLabel(content.Heading(), this);
    heading->setTextFormat(Qt::PlainText);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);

    auto* files = new QLabel(content.FilesText(), this);
    files->setTextFormat(Qt::PlainText);
    files->setTextInteractionFlags(Qt::TextSelectableByMouse);
    files->setWordWrap(true);
    layout->addWidget(files);

    auto* log = new QPlainTextEdit(this);
    log->setReadOnly(true);
    log->setLineWrapMode(QPlainTextEdit::NoWrap);
    log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    log->setPlainText(content.errorLog);
    // The stretch factor gives spare height to the log, while the labels and buttons keep theirs.
    layout->addWidget(log, 1);

    auto* buttons = new QHBoxLayout;
    auto* openFolder = new QPushButton(QStringLiteral("Open Folder"), this);
    // The click handler needs its own copy: content is a reference, and main() passes a temporary
    // that is gone before any click.
    const QString folder = content.folder;
    QObject::connect(openFolder, &QPushButton::clicked,
                     [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(openFolder);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(720, 480);
}
