#pragma once
// One QApplication for the whole test program (QT_QPA_PLATFORM=offscreen is set by the harness).
class QApplication;
QApplication& TestApp();
