#pragma once
// The crash reporter's window: what happened (the error log), where the crash files lie, and a
// Close button. UI thread only; owned by main().
#include <QString>
#include <QWidget>

struct CrashReportContent {
    QString programFileName;  // first argument
    QString versionText;      // second argument
    QString folder;           // third argument: the Temp folder with its trailing "/"
    QString errorLogPath;     // folder + ERRORLOG.TXT
    QString dumpPath;         // folder + CRASH.DMP
    QString errorLog;         // the error log's text, or a note that it could not be read
    bool errorLogRead = false;
    qint64 dumpSize = -1;     // -1 when there is no dump
    QString Heading() const;  // one line for the top of the window
    QString FilesText() const;
};

// Reads the report files named by the three arguments. The error log is read up to 1 MiB.
CrashReportContent LoadCrashReport(const QString& programFileName, const QString& versionText, const QString& folder);

class CCrashReportWindow : public QWidget {
public:
    explicit CCrashReportWindow(const CrashReportContent& content, QWidget* parent = nullptr);
};
