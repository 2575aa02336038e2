// The player in the user's language: the real main window's menus, tooltips and accessible names,
// an options dialog, and Qt's own texts, under the locale the test is started with. CTest runs this
// program once per language (German, Spanish, and a locale the player has no translation for),
// naming the language it expects in TVX_TEST_EXPECT_LANGUAGE (tests/ui/extra.cmake).
#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QTabWidget>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/translation.h"
#include "playback/clip_info.h"
#include "skin/skin_slider.h"
#include "support/main_wnd_fixture.h"
#include "ui/psheet_option.h"

namespace {

struct Expected {
    const char* language;  // what LoadTvxTranslations reports ("" for English)
    const char* openFile;
    const char* exit;
    const char* option;
    const char* defaultAspect;  // in the Video submenu
    const char* playTooltip;
    const char* seekName;
    const char* sheetTitle;
    const char* subtitleTab;
    const char* qtYes;  // Qt's own translation (qtbase_<lang>.qm)
};

const std::map<std::string, Expected> kExpected = {
    {"de",
     {"de", "&Datei öffnen...", "&Beenden", "&Einstellungen", "&Standard-Seitenverhältnis", "Wiedergabe", "Position",
      "Einstellungen", "Untertitel", "&Ja"}},
    {"es",
     {"es", "Abrir &archivo...", "&Salir", "&Opciones", "Relación de aspecto &predeterminada", "Reproducir",
      "Posición", "Opciones", "Subtítulos", "&Sí"}},
    {"en", {"", "Open &File...", "&Exit", "&Option", "&Default Aspect Ratio", "Play", "Seek", "Option", "Subtitle", "&Yes"}},
};

std::string ExpectedLanguage() {
    const char* value = std::getenv("TVX_TEST_EXPECT_LANGUAGE");
    return value ? value : "";
}

// Every menu reachable from `menu` (itself first).
void CollectMenus(QMenu& menu, std::vector<QMenu*>& out) {
    out.push_back(&menu);
    for (QAction* a : menu.actions())
        if (QMenu* sub = a->menu()) CollectMenus(*sub, out);
}

// The mnemonic letter of a menu text (lower case), or 0: the character after a single '&'.
QChar Mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return QChar();
}

// The texts of every item of every menu the window opens with `open`, menu by menu.
std::vector<std::vector<QString>> MenuTexts(CMainWnd& wnd, const std::function<void()>& open) {
    std::vector<std::vector<QString>> texts;
    wnd.SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
        std::vector<QMenu*> menus;
        CollectMenus(menu, menus);
        for (QMenu* m : menus) {
            std::vector<QString> items;
            for (QAction* a : m->actions())
                if (!a->isSeparator()) items.push_back(a->text());
            texts.push_back(items);
        }
        return nullptr;
    });
    open();
    wnd.SetMenuRunner(nullptr);
    return texts;
}

bool Holds(const std::vector<QString>& items, const char* text) {
    for (const QString& s : items)
        if (s == QString::fromUtf8(text)) return true;
    return false;
}

class TranslatedWindow : public MainWndTest {
protected:
    void SetUp() override {
        const std::string language = ExpectedLanguage();
        ASSERT_TRUE(kExpected.count(language)) << "TVX_TEST_EXPECT_LANGUAGE names no known case";
        expected = &kExpected.at(language);
        TestApp();
        // The environment reached Qt: the system locale is the language asked for.
        if (language != "en") ASSERT_TRUE(QLocale::system().name().startsWith(QString::fromStdString(language)));
        loaded = LoadTvxTranslations();
        MainWndTest::SetUp();
    }
    const Expected* expected = nullptr;
    std::string loaded;
};

TEST_F(TranslatedWindow, MainMenuOpenedByKeySpeaksTheLanguage) {
    EXPECT_EQ(loaded, expected->language);
    const auto menus = MenuTexts(*wnd, [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
        QCoreApplication::sendEvent(wnd.get(), &key);
    });
    ASSERT_FALSE(menus.empty());
    EXPECT_TRUE(Holds(menus[0], expected->openFile)) << menus[0][0].toStdString();
    EXPECT_TRUE(Holds(menus[0], expected->exit));
    EXPECT_TRUE(Holds(menus[0], expected->option));
    bool aspect = false;
    for (const auto& m : menus) aspect = aspect || Holds(m, expected->defaultAspect);
    EXPECT_TRUE(aspect) << "the Video submenu";
}

// A translation gives each item of one menu its own mnemonic letter (the English texts do not
// always, and are left as they are).
TEST_F(TranslatedWindow, NoTwoItemsOfOneMenuShareAMnemonic) {
    if (std::string(expected->language).empty()) GTEST_SKIP() << "the English source texts are kept as they are";
    const std::function<void()> openers[] = {
        [&] { wnd->ShowMainMenu(QPoint()); },
        [&] { wnd->ShowPlaylistContextMenu(QPoint()); },
    };
    int menusSeen = 0;
    for (const auto& open : openers) {
        for (const auto& items : MenuTexts(*wnd, open)) {
            ++menusSeen;
            std::map<QChar, QString> owner;
            for (const QString& text : items) {
                const QChar m = Mnemonic(text);
                if (m.isNull()) continue;
                const auto [it, fresh] = owner.emplace(m, text);
                EXPECT_TRUE(fresh) << text.toStdString() << " and " << it->second.toStdString();
            }
        }
    }
    EXPECT_GT(menusSeen, 2);
}

TEST_F(TranslatedWindow, ControlsDialogsAndQtTextsSpeakTheLanguage) {
    EXPECT_EQ(wnd->PositionBar().accessibleName(), QString::fromUtf8(expected->seekName));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&wnd->PositionBar())->text(QAccessible::Name),
              QString::fromUtf8(expected->seekName));
    EXPECT_EQ(TvxTr("SkinControls", "Play"), QString::fromUtf8(expected->playTooltip).toStdWString());
    CPSheetOption sheet;
    EXPECT_EQ(sheet.windowTitle(), QString::fromUtf8(expected->sheetTitle));
    auto* tabs = sheet.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(0), QString::fromUtf8(expected->subtitleTab));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString::fromUtf8(expected->qtYes));
}

}  // namespace
