// OK on the options sheet while a file plays through the engine: the next pictures show the
// subtitles in the new style. The film is plain grey with a subtitle file beside it, so coloured
// pixels of a picture are subtitle pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QWidget>
#include <cstdlib>

#include "app/app_ini.h"
#include "playback/clip_info.h"
#include "playback/engine_ds.h"
#include "playback/playback_controller.h"
#include "support/dialogs_test_support.h"
#include "ui/button_color.h"
#include "ui/dialog_support.h"
#include "ui/ppage_subtitle.h"
#include "ui/psheet_option.h"

namespace {

// Subtitle text in the default primary colour CCFFFF: clearly more green and blue than red.
bool Cyanish(int r, int g, int b) { return g > r + 40 && b > r + 40; }
// Text after the change to pure red.
bool Reddish(int r, int g, int b) { return r > g + 60 && r > b + 60; }

QImage Picture(CEngineDS& engine) {
    QWidget* window = engine.GetWindowHandle();
    return window ? window->grab().toImage() : QImage();
}

}  // namespace

TEST(OptionsE2E, OkRestylesThePlayingSubtitlesFromTheNextPicture) {
    dlgtest::App();
    dlgtest::ResetSettings();
    GetAppIni().SetInt(L"subtitle::font_size", 1);  // the biggest text: more pixels to count
    GetAppIni().Save();

    QWidget main;
    main.resize(320, 240);
    main.show();
    CPlaybackController controller;
    ASSERT_TRUE(controller.Init(&main));
    CEngineDS& engine = controller.GetEngine();
    engine.GetWindowHandle()->setGeometry(0, 0, 320, 240);
    CClipInfo clip(dlgtest::FixtureW("dialogs/grey/film.mkv"));
    ASSERT_TRUE(controller.Load(&clip));
    controller.TogglePlay();

    // The subtitle shows in its stored colour.
    int cyanBefore = 0, redBefore = 0;
    ASSERT_TRUE(dlgtest::WaitFor(
        [&] {
            const QImage pic = Picture(engine);
            cyanBefore = dlgtest::CountPixels(pic, Cyanish);
            redBefore = dlgtest::CountPixels(pic, Reddish);
            return cyanBefore > 40;
        },
        20000))
        << "no subtitle seen; cyan pixels " << cyanBefore;
    if (const char* dump = std::getenv("TVX_DIALOGS_DUMP")) Picture(engine).save(QString(dump) + "/before.png");
    EXPECT_EQ(redBefore, 0);

    dlgtest::OnModalOf<CPSheetOption>([](CPSheetOption* sheet) {
        sheet->SubtitlePage()->PrimaryText()->SetColor(RGB(0xFF, 0, 0));
        sheet->Buttons()->button(QDialogButtonBox::Ok)->click();
    });
    const long long presentedAtOk = engine.GetRendererStats().framesPresented;
    ASSERT_EQ(ShowOptionSheet(&main), IDOK);
    EXPECT_EQ(GetAppIni().GetColor(L"subtitle::primary_text_color"), RGB(0xFF, 0, 0));

    // A picture presented after OK shows red text and no cyan text.
    int cyanAfter = -1, redAfter = -1;
    const bool restyled = dlgtest::WaitFor(
        [&] {
            if (engine.GetRendererStats().framesPresented < presentedAtOk + 2) return false;
            const QImage pic = Picture(engine);
            cyanAfter = dlgtest::CountPixels(pic, Cyanish);
            redAfter = dlgtest::CountPixels(pic, Reddish);
            return redAfter > 40 && cyanAfter == 0;
        },
        20000);
    if (const char* dump = std::getenv("TVX_DIALOGS_DUMP")) Picture(engine).save(QString(dump) + "/after.png");
    EXPECT_TRUE(restyled) << "red " << redAfter << ", cyan " << cyanAfter << " (before: cyan " << cyanBefore << ")";
    EXPECT_EQ(controller.GetStateName(), L"Playing");
    engine.Stop();
}
