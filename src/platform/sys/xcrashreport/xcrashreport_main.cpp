// XCrashReport: shows the crash report the player's crash handler has just written.
//   XCrashReport <program file name> <version text> <Temp folder with trailing "/">
//   XCrashReport --print <the same three>   prints what the window would show and ends (no GUI;
//                                           used by the tests)
#include <QApplication>
#include <QTextStream>

#include <cstdio>

#include "crash_report_window.h"

int main(int argc, char** argv) {
    const bool print = argc == 5 && QByteArray(argv[1]) == "--print";
    if (argc != 4 && !print) {
        std::fputs("usage: XCrashReport <program file name> <version text> <crash folder>\n", stderr);
        return 2;
    }
    const int first = print ? 2 : 1;
    const QString program = QString::fromLocal8Bit(argv[first]);
    const QString version = QString::fromLocal8Bit(argv[first + 1]);
    const QString folder = QString::fromLocal8Bit(argv[first + 2]);
    if (print) {
        CrashReportContent c = LoadCrashReport(program, version, folder);
        QTextStream out(stdout);
        out << c.Heading() << "\n" << c.FilesText() << "\n" << c.errorLog;
        out.flush();
        return c.errorLogRead ? 0 : 1;
    }
    QApplication app(argc, argv);
    CCrashReportWindow window(LoadCrashReport(program, version, folder));
    window.show();
    return app.exec();
}
