<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>CChapterList</name>
    <message>
        <source>Chapter %1</source>
        <translation>Kapitel %1</translation>
    </message>
</context>
<context>
    <name>CControlCenter</name>
    <message>
        <source>Resumed at %1</source>
        <translation>Fortgesetzt bei %1</translation>
    </message>
    <message>
        <source>No media file found. Cannot save empty playlist</source>
        <translation>Keine Mediendatei gefunden. Eine leere Wiedergabeliste kann nicht gespeichert werden.</translation>
    </message>
</context>
<context>
    <name>CDlgAbout</name>
    <message>
        <source>ChangeLog</source>
        <translation>Änderungsprotokoll</translation>
    </message>
</context>
<context>
    <name>CDlgMediaInfo</name>
    <message>
        <source>(no name)</source>
        <translation>(ohne Namen)</translation>
    </message>
    <message>
        <source>General:</source>
        <translation>Allgemein:</translation>
    </message>
    <message>
        <source>+ File Size:</source>
        <translation>+ Dateigröße:</translation>
    </message>
    <message>
        <source>+ File Length:</source>
        <translation>+ Dauer:</translation>
    </message>
    <message>
        <source>+ Resolution:</source>
        <translation>+ Auflösung:</translation>
    </message>
    <message>
        <source>+ Chapter:</source>
        <translation>+ Kapitel:</translation>
    </message>
    <message>
        <source>Tags:</source>
        <translation>Metadaten:</translation>
    </message>
    <message>
        <source>+ Title:</source>
        <translation>+ Titel:</translation>
    </message>
    <message>
        <source>+ Artist:</source>
        <translation>+ Interpret:</translation>
    </message>
    <message>
        <source>+ Album:</source>
        <translation>+ Album:</translation>
    </message>
    <message>
        <source>+ Track:</source>
        <translation>+ Titelnummer:</translation>
    </message>
    <message>
        <source>+ Year:</source>
        <translation>+ Jahr:</translation>
    </message>
    <message>
        <source>Video:</source>
        <translation>Video:</translation>
    </message>
    <message>
        <source>+ Codec:</source>
        <translation>+ Codec:</translation>
    </message>
    <message>
        <source>+ Bit Rate:</source>
        <translation>+ Bitrate:</translation>
    </message>
    <message>
        <source>+ Frame Rate:</source>
        <translation>+ Bildrate:</translation>
    </message>
    <message>
        <source>Audio:</source>
        <translation>Audio:</translation>
    </message>
    <message>
        <source>+ Channels:</source>
        <translation>+ Kanäle:</translation>
    </message>
    <message>
        <source>+ Sample Rate:</source>
        <translation>+ Abtastrate:</translation>
    </message>
    <message>
        <source>+ Sample Bits:</source>
        <translation>+ Bittiefe:</translation>
    </message>
    <message>
        <source>+ Sample Format:</source>
        <translation>+ Sampleformat:</translation>
    </message>
    <message>
        <source>Dubbing %1</source>
        <translation>Tonspur %1</translation>
    </message>
    <message>
        <source>Subtitle %1</source>
        <translation>Untertitel %1</translation>
    </message>
    <message>
        <source>Tracks:</source>
        <translation>Spuren:</translation>
    </message>
    <message>
        <source>Media Infomation</source>
        <translation>Medieninformationen</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Pfad:</translation>
    </message>
</context>
<context>
    <name>CDlgUpgrading</name>
    <message>
        <source>What&apos;s New</source>
        <translation>Neuerungen</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
    <message>
        <source>%1 new revision availabled!</source>
        <translation>Eine neue Version von %1 ist verfügbar!</translation>
    </message>
</context>
<context>
    <name>CEngineDS</name>
    <message>
        <source>Cannot open: not a regular file</source>
        <translation>Öffnen nicht möglich: keine reguläre Datei</translation>
    </message>
    <message>
        <source>Cannot open: file not found</source>
        <translation>Öffnen nicht möglich: Datei nicht gefunden</translation>
    </message>
    <message>
        <source>Connection failed: %1</source>
        <translation>Verbindung fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Cannot open: %1</source>
        <translation>Öffnen nicht möglich: %1</translation>
    </message>
    <message>
        <source>the file cannot be read</source>
        <translation>die Datei kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>Cannot play: the player could not start it</source>
        <translation>Wiedergabe nicht möglich: Die Datei ließ sich nicht starten</translation>
    </message>
</context>
<context>
    <name>CListCtrlApp</name>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
</context>
<context>
    <name>CMainMenu</name>
    <message>
        <source>&amp;Default Aspect Ratio</source>
        <translation>&amp;Standard-Seitenverhältnis</translation>
    </message>
    <message>
        <source>&amp;Stretch to Fit Window</source>
        <translation>&amp;Auf Fenstergröße strecken</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Window Size &amp;Fixed</source>
        <translation>&amp;Feste Fenstergröße</translation>
    </message>
    <message>
        <source>Window Size Fit To &amp;Source</source>
        <translation>Fenstergröße an &amp;Quelle anpassen</translation>
    </message>
    <message>
        <source>Next &amp;Frame	.</source>
        <translation>&amp;Nächstes Bild	.</translation>
    </message>
    <message>
        <source>Pre&amp;vious Frame	,</source>
        <translation>&amp;Vorheriges Bild	,</translation>
    </message>
    <message>
        <source>A-B &amp;Loop	L</source>
        <translation>A-B-&amp;Schleife	L</translation>
    </message>
    <message>
        <source>Dubbing %1</source>
        <translation>Tonspur %1</translation>
    </message>
    <message>
        <source>&amp;No Internal Subtitle</source>
        <translation>&amp;Kein interner Untertitel</translation>
    </message>
    <message>
        <source>Subtitle %1</source>
        <translation>Untertitel %1</translation>
    </message>
    <message>
        <source>&amp;No External Subtitle</source>
        <translation>Kein e&amp;xterner Untertitel</translation>
    </message>
    <message>
        <source>&amp;Auto</source>
        <translation>&amp;Automatisch</translation>
    </message>
    <message>
        <source>&amp;Encoding</source>
        <translation>&amp;Zeichenkodierung</translation>
    </message>
    <message>
        <source>&amp;Load External Subtitle...</source>
        <translation>Externen Untertitel &amp;laden...</translation>
    </message>
    <message>
        <source>A&amp;bout %1</source>
        <translation>Ü&amp;ber %1</translation>
    </message>
    <message>
        <source>Online F&amp;eedback</source>
        <translation>Online-&amp;Rückmeldung</translation>
    </message>
    <message>
        <source>Online &amp;Manual</source>
        <translation>Online-&amp;Handbuch</translation>
    </message>
    <message>
        <source>Media &amp;Info</source>
        <translation>Medien&amp;info</translation>
    </message>
    <message>
        <source>&amp;New Playlist</source>
        <translation>&amp;Neue Wiedergabeliste</translation>
    </message>
    <message>
        <source>&amp;Open Playlist</source>
        <translation>Wiedergabeliste ö&amp;ffnen</translation>
    </message>
    <message>
        <source>&amp;Save Playlist As...</source>
        <translation>Wiedergabeliste &amp;speichern unter...</translation>
    </message>
    <message>
        <source>&amp;Default Playlist</source>
        <translation>Stan&amp;dard-Wiedergabeliste</translation>
    </message>
    <message>
        <source>Add &amp;Files</source>
        <translation>&amp;Dateien hinzufügen</translation>
    </message>
    <message>
        <source>Add &amp;Playlists</source>
        <translation>&amp;Wiedergabelisten hinzufügen</translation>
    </message>
    <message>
        <source>Add Fol&amp;der</source>
        <translation>&amp;Ordner hinzufügen</translation>
    </message>
    <message>
        <source>Delete &amp;Selected</source>
        <translation>&amp;Auswahl entfernen</translation>
    </message>
    <message>
        <source>Delete &amp;All(Clear)</source>
        <translation>Alle entfernen (Liste lee&amp;ren)</translation>
    </message>
    <message>
        <source>Single File Once</source>
        <translation>Einzelne Datei einmal</translation>
    </message>
    <message>
        <source>Single File Loop</source>
        <translation>Einzelne Datei wiederholen</translation>
    </message>
    <message>
        <source>Playlist Once</source>
        <translation>Wiedergabeliste einmal</translation>
    </message>
    <message>
        <source>Playlist Loop</source>
        <translation>Wiedergabeliste wiederholen</translation>
    </message>
    <message>
        <source>Playlist Shuffle</source>
        <translation>Wiedergabeliste zufällig</translation>
    </message>
    <message>
        <source>Sort by &amp;Title</source>
        <translation>Nach &amp;Titel sortieren</translation>
    </message>
    <message>
        <source>Sort by File &amp;Size</source>
        <translation>Nach Datei&amp;größe sortieren</translation>
    </message>
    <message>
        <source>Sort by &amp;Create Time</source>
        <translation>Nach &amp;Erstellungszeit sortieren</translation>
    </message>
    <message>
        <source>Sort by &amp;Add Time</source>
        <translation>Nach &amp;Hinzufügezeit sortieren</translation>
    </message>
    <message>
        <source>Sort by &amp;Last Access Time</source>
        <translation>Nach &amp;letztem Zugriff sortieren</translation>
    </message>
    <message>
        <source>&amp;Shuffle</source>
        <translation>&amp;Zufällig mischen</translation>
    </message>
    <message>
        <source>Open &amp;File...</source>
        <translation>&amp;Datei öffnen...</translation>
    </message>
    <message>
        <source>Open &amp;URL...</source>
        <translation>&amp;URL öffnen...</translation>
    </message>
    <message>
        <source>S&amp;tay on Top</source>
        <translation>Immer im Vo&amp;rdergrund</translation>
    </message>
    <message>
        <source>N&amp;ormal Window</source>
        <translation>&amp;Normales Fenster</translation>
    </message>
    <message>
        <source>F&amp;ull Screen</source>
        <translation>V&amp;ollbild</translation>
    </message>
    <message>
        <source>&amp;Video</source>
        <translation>&amp;Video</translation>
    </message>
    <message>
        <source>Play&amp;back</source>
        <translation>&amp;Wiedergabe</translation>
    </message>
    <message>
        <source>&amp;Chapters</source>
        <translation>&amp;Kapitel</translation>
    </message>
    <message>
        <source>Screens&amp;hot</source>
        <translation>Bildschirm&amp;foto</translation>
    </message>
    <message>
        <source>&amp;Dubbings</source>
        <translation>&amp;Tonspuren</translation>
    </message>
    <message>
        <source>Audio Device</source>
        <translation>Audiogerät</translation>
    </message>
    <message>
        <source>&amp;Subtitle</source>
        <translation>Untertite&amp;l</translation>
    </message>
    <message>
        <source>&amp;Skins</source>
        <translation>&amp;Skins</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Option</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Sound &amp;Later (+100 ms)	Ctrl++</source>
        <translation>Ton &amp;später (+100 ms)	Ctrl++</translation>
    </message>
    <message>
        <source>Sound &amp;Earlier (-100 ms)	Ctrl+-</source>
        <translation>Ton &amp;früher (-100 ms)	Ctrl+-</translation>
    </message>
    <message>
        <source>&amp;Reset Audio Delay</source>
        <translation>Audioverzögerung &amp;zurücksetzen</translation>
    </message>
    <message>
        <source>Subtitles &amp;Later (+100 ms)	X</source>
        <translation>Untertitel &amp;später (+100 ms)	X</translation>
    </message>
    <message>
        <source>Subtitles &amp;Earlier (-100 ms)	Z</source>
        <translation>Untertitel &amp;früher (-100 ms)	Z</translation>
    </message>
    <message>
        <source>&amp;Reset Subtitle Delay</source>
        <translation>Untertitelverzögerung &amp;zurücksetzen</translation>
    </message>
    <message>
        <source>&amp;Normal speed	Backspace</source>
        <translation>&amp;Normale Geschwindigkeit	Backspace</translation>
    </message>
    <message>
        <source>Sp&amp;eed</source>
        <translation>&amp;Geschwindigkeit</translation>
    </message>
    <message>
        <source>Audio De&amp;lay</source>
        <translation>&amp;Audioverzögerung</translation>
    </message>
    <message>
        <source>Subtitle Dela&amp;y</source>
        <translation>Untertitelver&amp;zögerung</translation>
    </message>
</context>
<context>
    <name>CMainWnd</name>
    <message>
        <source>Connection failed: %1</source>
        <translation>Verbindung fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>unbekannter Fehler</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Verbinde...</translation>
    </message>
    <message>
        <source>Volume: %1%</source>
        <translation>Lautstärke: %1 %</translation>
    </message>
    <message>
        <source>Buffering... %1%</source>
        <translation>Puffern... %1 %</translation>
    </message>
    <message>
        <source>Mute: on</source>
        <translation>Stumm: an</translation>
    </message>
    <message>
        <source>Mute: off</source>
        <translation>Stumm: aus</translation>
    </message>
    <message>
        <source>The file ends at %1</source>
        <translation>Die Datei endet bei %1</translation>
    </message>
</context>
<context>
    <name>COpenUrlDialog</name>
    <message>
        <source>Open URL</source>
        <translation>URL öffnen</translation>
    </message>
    <message>
        <source>&amp;Address (http or https):</source>
        <translation>&amp;Adresse (http oder https):</translation>
    </message>
</context>
<context>
    <name>CPPagePlayback</name>
    <message>
        <source>&amp;Resume playback where it was left</source>
        <translation>Wiedergabe an der zuletzt gespielten Stelle &amp;fortsetzen</translation>
    </message>
</context>
<context>
    <name>CPPageSubtitle</name>
    <message>
        <source>Smaller Font Size</source>
        <translation>Kleinere Schrift</translation>
    </message>
    <message>
        <source>Default Font Size</source>
        <translation>Standard-Schriftgröße</translation>
    </message>
    <message>
        <source>Bigger Font Size</source>
        <translation>Größere Schrift</translation>
    </message>
    <message>
        <source>No Border</source>
        <translation>Kein Rand</translation>
    </message>
    <message>
        <source>Thinner Border</source>
        <translation>Dünnerer Rand</translation>
    </message>
    <message>
        <source>Default Border</source>
        <translation>Standardrand</translation>
    </message>
    <message>
        <source>Thicker Border</source>
        <translation>Dickerer Rand</translation>
    </message>
    <message>
        <source>Subtitle Styles</source>
        <translation>Untertitelstil</translation>
    </message>
    <message>
        <source>&amp;Primary Text:</source>
        <translation>&amp;Haupttext:</translation>
    </message>
    <message>
        <source>&amp;Secondary Text:</source>
        <translation>&amp;Zweittext:</translation>
    </message>
    <message>
        <source>&amp;Offline:</source>
        <translation>&amp;Umrandung:</translation>
    </message>
    <message>
        <source>S&amp;hadow:</source>
        <translation>&amp;Schatten:</translation>
    </message>
    <message>
        <source>&amp;Apply my style to styled subtitles too</source>
        <translation>&amp;Eigenen Stil auch auf formatierte Untertitel anwenden</translation>
    </message>
</context>
<context>
    <name>CPSheetOption</name>
    <message>
        <source>Option</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Subtitle</source>
        <translation>Untertitel</translation>
    </message>
    <message>
        <source>Playback</source>
        <translation>Wiedergabe</translation>
    </message>
</context>
<context>
    <name>CPlayerCommands</name>
    <message>
        <source>A-B loop: A %1</source>
        <translation>A-B-Schleife: A %1</translation>
    </message>
    <message>
        <source>A-B loop: %1 - %2</source>
        <translation>A-B-Schleife: %1 - %2</translation>
    </message>
    <message>
        <source>A-B loop: off</source>
        <translation>A-B-Schleife: aus</translation>
    </message>
    <message>
        <source>Speed: %1x</source>
        <translation>Geschwindigkeit: %1x</translation>
    </message>
    <message>
        <source>Subtitle delay: %1</source>
        <translation>Untertitelverzögerung: %1</translation>
    </message>
    <message>
        <source>Audio delay: %1 (sound later)</source>
        <translation>Audioverzögerung: %1 (Ton später)</translation>
    </message>
    <message>
        <source>Audio delay: %1 (sound earlier)</source>
        <translation>Audioverzögerung: %1 (Ton früher)</translation>
    </message>
    <message>
        <source>Audio delay: %1</source>
        <translation>Audioverzögerung: %1</translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>PlaylistFilters</name>
    <message>
        <source>All Media</source>
        <translation>Alle Mediendateien</translation>
    </message>
    <message>
        <source>All Video</source>
        <translation>Alle Videodateien</translation>
    </message>
    <message>
        <source>All Audio</source>
        <translation>Alle Audiodateien</translation>
    </message>
    <message>
        <source>Playlists</source>
        <translation>Wiedergabelisten</translation>
    </message>
    <message>
        <source>M3U8 Playlists</source>
        <translation>M3U8-Wiedergabelisten</translation>
    </message>
    <message>
        <source>Subtitles</source>
        <translation>Untertitel</translation>
    </message>
    <message>
        <source>All File(*.*)</source>
        <translation>Alle Dateien (*.*)</translation>
    </message>
</context>
<context>
    <name>Screenshot</name>
    <message>
        <source>Screenshot failed: %1</source>
        <translation>Bildschirmfoto fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Screenshot: %1</source>
        <translation>Bildschirmfoto: %1</translation>
    </message>
    <message>
        <source>the picture could not be converted</source>
        <translation>das Bild konnte nicht umgewandelt werden</translation>
    </message>
    <message>
        <source>the picture could not be encoded</source>
        <translation>das Bild konnte nicht kodiert werden</translation>
    </message>
    <message>
        <source>no pictures folder</source>
        <translation>kein Bilderordner</translation>
    </message>
    <message>
        <source>no free file name</source>
        <translation>kein freier Dateiname</translation>
    </message>
</context>
<context>
    <name>SkinControls</name>
    <message>
        <source>Play</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Previous File</source>
        <translation>Vorherige Datei</translation>
    </message>
    <message>
        <source>Next File</source>
        <translation>Nächste Datei</translation>
    </message>
    <message>
        <source>Open Files</source>
        <translation>Dateien öffnen</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Stumm</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Lautstärke</translation>
    </message>
    <message>
        <source>Seek</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Main Menu</source>
        <translation>Hauptmenü</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Open Playlist</source>
        <translation>Wiedergabeliste öffnen</translation>
    </message>
    <message>
        <source>Add Files</source>
        <translation>Dateien hinzufügen</translation>
    </message>
    <message>
        <source>Delete Files</source>
        <translation>Dateien entfernen</translation>
    </message>
    <message>
        <source>Loop Mode</source>
        <translation>Wiederholmodus</translation>
    </message>
    <message>
        <source>Sort Mode</source>
        <translation>Sortierung</translation>
    </message>
    <message>
        <source>Split windows</source>
        <translation>Bereiche teilen</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Playlist</source>
        <translation>Wiedergabeliste</translation>
    </message>
    <message>
        <source>Hide Playlist</source>
        <translation>Wiedergabeliste ausblenden</translation>
    </message>
</context>
</TS>
