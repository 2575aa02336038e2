// tvx-skin-art: draws the artwork of the player's skins with QPainter and writes it as BMP files.
//
//   tvx-skin-art <resources folder>
//
// writes <folder>/skin/<id>.bmp and <id>@2x.bmp (the built-in skin "Default", every image at its
// identifier, size and piece count), <folder>/skin.qrc listing them, and the alternative skin
// "Ember" (its description and images) under <folder>/skins/Ember/. Everything is vector drawing
// at the target scale, so the 2x images are drawn, not enlarged. The output is committed; run the
// tool again after changing it.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

namespace {

// ---------------------------------------------------------------- themes

struct Theme {
    // Both themes below are filled by position and every field is a QColor, so a field moved or
    // inserted here without the same change in both lists still compiles but shifts the colours.
    QColor panel;        // the chrome behind every control
    QColor panelLight;   // a bevel line
    QColor border;       // outer border and separators
    QColor accent;       // focus line, primary button, slider thumb
    QColor accentLight;  // hover of accent things
    QColor accentDark;   // pressed
    QColor inactive;     // focus line and logo of an unfocused window
    QColor icon;         // icons at rest
    QColor iconHover;
    QColor iconDim;    // the never-shown alternate piece
    QColor hoverBack;  // rounded backing of a hovered button
    QColor pressBack;  // rounded backing of a pressed button
    QColor warn;       // muted speaker, close hover
    QColor groove;     // slider track
    QColor grooveLight;
    // Ember's description repeats this colour as the sizer's `background_color` (50,44,40), so the
    // drawn box and the area around it match.
    QColor sizer;  // the sizer's background colour
};

// The drawing functions keep a reference to their theme and run after the job list is built, so a
// theme has to be an object that lives that long, as these two constants do.
const Theme kDefault{QColor(65, 65, 65),    QColor(84, 84, 84),    QColor(28, 28, 30),    QColor(61, 157, 242),
                     QColor(110, 184, 250), QColor(36, 114, 190),  QColor(112, 112, 112), QColor(218, 218, 218),
                     QColor(255, 255, 255), QColor(120, 120, 120), QColor(88, 92, 98),    QColor(36, 114, 190),
                     QColor(255, 107, 91),  QColor(26, 26, 28),    QColor(96, 96, 96),    QColor(72, 72, 64)};

// Several of these values are written again as plain numbers in `kEmberDescription`: the panel
// 43,37,34 behind the text fields, `accentLight` 255,176,112 for the progress text and `icon`
// 232,222,210 for the title. Change them together.
const Theme kEmber{QColor(43, 37, 34),    QColor(62, 53, 48),    QColor(18, 15, 14),  QColor(255, 138, 61),
                   QColor(255, 176, 112), QColor(204, 98, 30),   QColor(110, 96, 88), QColor(232, 222, 210),
                   QColor(255, 255, 255), QColor(120, 108, 100), QColor(72, 62, 56),  QColor(204, 98, 30),
                   QColor(255, 90, 70),   QColor(20, 17, 16),    QColor(80, 68, 62),  QColor(50, 44, 40)};

// ---------------------------------------------------------------- icons

enum class Icon {
    Stop,
    Eject,
    Speaker,
    SpeakerMuted,
    Prev,
    Next,
    Play,
    Pause,
    Menu,
    Minimize,
    Close,
    Plus,
    Minus,
    Loop,
    LoopOne,  // the loop with a "1": one file over and over
    Once,     // an arrow up to a bar: through the list once
    OnceOne,  // a "1" and the arrow up to a bar: one file once
    Shuffle,
    Sort,
    ArrowLeft,
    ArrowRight
};

// Fills with the painter's current brush and outlines with its current pen. Callers set no pen
// first, because an outline would make the triangle larger than its corners say.
void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    p.drawPath(path);
}

// Draws an icon centred in `box`, scaled to the box's height (s = the icon's unit size).
void DrawIcon(QPainter& p, Icon icon, const QRectF& box, const QColor& color) {
    // The cases below change pen and brush freely; the save here and the restore at the end keep
    // that from the caller.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const QPointF c = box.center();
    // The shorter side is the unit, so an icon keeps its shape in a box that is not square.
    // Offsets are fractions of it from the centre, with y growing downwards: in a 17-pixel box the
    // stop square is 0.52 * 17 = 8.84 pixels wide.
    const qreal s = std::min(box.width(), box.height());
    // Takes the top left corner relative to the centre, then width and height, whereas `pt` gives
    // a single point. It paints with whatever pen and brush are current.
    auto rect = [&](qreal x, qreal y, qreal w, qreal h) {
        p.drawRect(QRectF(c.x() + x * s, c.y() + y * s, w * s, h * s));
    };
    auto pt = [&](qreal x, qreal y) { return QPointF(c.x() + x * s, c.y() + y * s); };
    // The line is 12% of the unit but at least one logical pixel, so that small icons do not fade
    // out: a unit of 16.2 gives 1.94, while a unit of 8 would give 0.96 and is raised to 1.
    QPen stroke(color, std::max<qreal>(1.0, s * 0.12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (icon) {
        case Icon::Stop: {
            QPainterPath path;
            path.addRoundedRect(QRectF(pt(-0.26, -0.26), pt(0.26, 0.26)), s * 0.06, s * 0.06);
            p.drawPath(path);
            break;
        }
        case Icon::Eject:
            Triangle(p, pt(0, -0.32), pt(0.32, 0.06), pt(-0.32, 0.06));
            rect(-0.32, 0.16, 0.64, 0.14);
            break;
        case Icon::Speaker:
        case Icon::SpeakerMuted: {
            QPainterPath body;
            body.moveTo(pt(-0.36, -0.12));
            body.lineTo(pt(-0.2, -0.12));
            body.lineTo(pt(0.0, -0.32));
            body.lineTo(pt(0.0, 0.32));
            body.lineTo(pt(-0.2, 0.12));
            body.lineTo(pt(-0.36, 0.12));
            body.closeSubpath();
            p.drawPath(body);
            p.setBrush(Qt::NoBrush);
            QPen pen(color, std::max<qreal>(1.0, s * 0.09), Qt::SolidLine, Qt::RoundCap);
            p.setPen(pen);
            if (icon == Icon::Speaker) {
                // Qt counts arc angles in sixteenths of a degree, anticlockwise from three
                // o'clock. Starting at -50 and sweeping 100 degrees gives a wave that bulges to
                // the right, evenly above and below the middle.
                p.drawArc(QRectF(pt(-0.14, -0.2), pt(0.26, 0.2)), -50 * 16, 100 * 16);
                p.drawArc(QRectF(pt(-0.22, -0.36), pt(0.4, 0.36)), -50 * 16, 100 * 16);
            } else {
                p.drawLine(pt(0.12, -0.14), pt(0.38, 0.14));
                p.drawLine(pt(0.12, 0.14), pt(0.38, -0.14));
            }
            break;
        }
        case Icon::Prev:
            // Bar and triangles touch without gaps: the bar ends at -0.24 where the first tip
            // starts, and the first base at 0.04 is the second tip. `Next` is the same figure with
            // every x mirrored, so change both.
            rect(-0.34, -0.28, 0.1, 0.56);
            Triangle(p, pt(-0.24, 0), pt(0.04, -0.28), pt(0.04, 0.28));
            Triangle(p, pt(0.04, 0), pt(0.32, -0.28), pt(0.32, 0.28));
            break;
        case Icon::Next:
            rect(0.24, -0.28, 0.1, 0.56);
            Triangle(p, pt(0.24, 0), pt(-0.04, -0.28), pt(-0.04, 0.28));
            Triangle(p, pt(-0.04, 0), pt(-0.32, -0.28), pt(-0.32, 0.28));
            break;
        // The triangle reaches further right than left on purpose of balance: its centroid lies at
        // (-0.2 - 0.2 + 0.32) / 3 = -0.03, close to the middle of the box.
        case Icon::Play: Triangle(p, pt(-0.2, -0.32), pt(0.32, 0), pt(-0.2, 0.32)); break;
        case Icon::Pause:
            rect(-0.24, -0.3, 0.17, 0.6);
            rect(0.07, -0.3, 0.17, 0.6);
            break;
        case Icon::Menu:
            rect(-0.45, -0.38, 0.9, 0.18);
            rect(-0.45, -0.09, 0.9, 0.18);
            rect(-0.45, 0.2, 0.9, 0.18);
            break;
        case Icon::Minimize: rect(-0.42, 0.2, 0.84, 0.2); break;
        case Icon::Close: {
            // Square caps lengthen each stroke by half its width. With a unit of 9 the pen is 1.8
            // wide, so the arms reach 0.9 past the points given here.
            QPen pen(color, std::max<qreal>(1.2, s * 0.2), Qt::SolidLine, Qt::SquareCap);
            p.setPen(pen);
            p.drawLine(pt(-0.3, -0.3), pt(0.3, 0.3));
            p.drawLine(pt(-0.3, 0.3), pt(0.3, -0.3));
            break;
        }
        case Icon::Plus:
            rect(-0.3, -0.06, 0.6, 0.12);
            rect(-0.06, -0.3, 0.12, 0.6);
            break;
        case Icon::Minus: rect(-0.3, -0.06, 0.6, 0.12); break;
        case Icon::Loop: {
            p.setBrush(Qt::NoBrush);
            p.setPen(stroke);
            QPainterPath path;
            path.moveTo(pt(0.18, -0.2));
            path.lineTo(pt(-0.2, -0.2));
            // `arcTo` turns anticlockwise for a positive sweep, so 90 to 270 degrees runs from the
            // top round the left side to the bottom. It starts exactly where the line above ended,
            // at (-0.2, -0.2), so no joining line appears. The second half does the same round the
            // right side.
            path.arcTo(QRectF(pt(-0.38, -0.2), pt(-0.02, 0.2)), 90, 180);
            path.moveTo(pt(-0.18, 0.2));
            path.lineTo(pt(0.2, 0.2));
            path.arcTo(QRectF(pt(0.02, -0.2), pt(0.38, 0.2)), -90, 180);
            p.drawPath(path);
            // The arrow heads are filled shapes, so the stroke pen has to go first or it would
            // fatten them.
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            Triangle(p, pt(0.1, -0.34), pt(0.3, -0.2), pt(0.1, -0.06));
            Triangle(p, pt(-0.1, 0.06), pt(-0.3, 0.2), pt(-0.1, 0.34));
            break;
        }
        case Icon::LoopOne:
        case Icon::Once:
        case Icon::OnceOne:
        case Icon::Shuffle: {
            // A "1" centred at (x, 0): a stem and a short flag.
            auto one = [&](qreal x, qreal h) {
                // This helper and `arrowToBar` each set their own pen and end with no pen and the
                // filled brush. They can therefore follow each other in any order, but a caller
                // that wants to stroke afterwards must set its pen again.
                QPen thin(color, std::max<qreal>(1.0, s * 0.1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                p.setPen(thin);
                p.setBrush(Qt::NoBrush);
                p.drawLine(pt(x, -h), pt(x, h));
                // The flag's size follows the height: for h = 0.2 it runs from 0.09 left of the
                // stem, at y = -0.11, up to the stem's top at -0.2.
                p.drawLine(pt(x - h * 0.45, -h * 0.55), pt(x, -h));
                p.setPen(Qt::NoPen);
                p.setBrush(color);
            };
            // An arrow along y = 0 from x0 to a bar at x1.
            auto arrowToBar = [&](qreal x0, qreal x1) {
                p.setBrush(Qt::NoBrush);
                p.setPen(stroke);
                // The shaft stops inside the arrow head, so its round end is hidden there. For a
                // bar at x1 = 0.28 the shaft ends at 0.08, and the head covers 0.04 to 0.24,
                // leaving a small gap before the bar.
                p.drawLine(pt(x0, 0), pt(x1 - 0.2, 0));
                p.setPen(Qt::NoPen);
                p.setBrush(color);
                Triangle(p, pt(x1 - 0.24, -0.17), pt(x1 - 0.04, 0), pt(x1 - 0.24, 0.17));
                rect(x1, -0.26, 0.09, 0.52);
            };
            if (icon == Icon::LoopOne) {
                // The playlist's loop, smaller and moved left, and a "1" beside it; all of it stays
                // inside the square box, so square buttons (Ember's) show it whole.
                const qreal dx = -0.13, k = 0.8;
                // Maps the loop's coordinates to the smaller, shifted copy. Its outermost points,
                // -0.38 and 0.38, land at -0.434 and 0.174, which leaves room for the "1" at 0.36.
                // Only positions shrink; the pen keeps its full width, so the left edge comes to
                // about -0.494, just inside the box.
                auto q = [&](qreal x, qreal y) { return pt(dx + x * k, y * k); };
                p.setBrush(Qt::NoBrush);
                p.setPen(stroke);
                QPainterPath path;
                path.moveTo(q(0.18, -0.2));
                path.lineTo(q(-0.2, -0.2));
                path.arcTo(QRectF(q(-0.38, -0.2), q(-0.02, 0.2)), 90, 180);
                path.moveTo(q(-0.18, 0.2));
                path.lineTo(q(0.2, 0.2));
                path.arcTo(QRectF(q(0.02, -0.2), q(0.38, 0.2)), -90, 180);
                p.drawPath(path);
                p.setPen(Qt::NoPen);
                p.setBrush(color);
                Triangle(p, q(0.1, -0.34), q(0.3, -0.2), q(0.1, -0.06));
                Triangle(p, q(-0.1, 0.06), q(-0.3, 0.2), q(-0.1, 0.34));
                one(0.36, 0.2);
            } else if (icon == Icon::Once) {
                arrowToBar(-0.38, 0.28);
            } else if (icon == Icon::OnceOne) {
                one(-0.32, 0.2);
                arrowToBar(-0.16, 0.3);
            } else {
                // Two paths that cross, each ending in an arrow head on the right.
                p.setBrush(Qt::NoBrush);
                p.setPen(stroke);
                QPainterPath a, b;
                a.moveTo(pt(-0.4, -0.2));
                a.lineTo(pt(-0.18, -0.2));
                // Both control points lie at x = 0, level with the nearer end, so the curve leaves
                // and arrives horizontally and meets the straight piece and the arrow head without
                // a kink. The mirrored path `b` crosses it in the centre.
                a.cubicTo(pt(0.0, -0.2), pt(0.0, 0.2), pt(0.18, 0.2));
                b.moveTo(pt(-0.4, 0.2));
                b.lineTo(pt(-0.18, 0.2));
                b.cubicTo(pt(0.0, 0.2), pt(0.0, -0.2), pt(0.18, -0.2));
                p.drawPath(a);
                p.drawPath(b);
                p.setPen(Qt::NoPen);
                p.setBrush(color);
                Triangle(p, pt(0.16, -0.36), pt(0.4, -0.2), pt(0.16, -0.04));
                Triangle(p, pt(0.16, 0.04), pt(0.4, 0.2), pt(0.16, 0.36));
            }
            break;
        }
        case Icon::Sort:
            // Three bars of shrinking width, 0.46, 0.32 and 0.18, leave the lower right free for
            // the downward arrow.
            rect(-0.36, -0.28, 0.46, 0.12);
            rect(-0.36, -0.06, 0.32, 0.12);
            rect(-0.36, 0.16, 0.18, 0.12);
            rect(0.2, -0.3, 0.1, 0.42);
            Triangle(p, pt(0.1, 0.1), pt(0.4, 0.1), pt(0.25, 0.32));
            break;
        case Icon::ArrowLeft: Triangle(p, pt(0.16, -0.3), pt(-0.16, 0), pt(0.16, 0.3)); break;
        case Icon::ArrowRight: Triangle(p, pt(-0.16, -0.3), pt(0.16, 0), pt(-0.16, 0.3)); break;
    }
    p.restore();
}

// ---------------------------------------------------------------- buttons

enum class Style { Flat, Pill, Title, Box };
// Piece states: 0 normal, 1 hover, 2 pressed, 3 alternate (never shown; drawn dimmed).
void DrawButtonPiece(QPainter& p, const Theme& t, Style style, const QRectF& r, int state, Icon icon,
                     bool warnHover = false, qreal iconScale = 1.0) {
    // The images have no alpha channel, so each piece carries its own background. It must be
    // filled first and match what surrounds the button: the sizer's colour for a box, the panel
    // for the others.
    p.fillRect(r, style == Style::Box ? t.sizer : t.panel);
    // This is the starting choice; the pill and title styles below replace it for some states.
    QColor iconColor = state == 3 ? t.iconDim : (state == 0 ? t.icon : t.iconHover);
    const QRectF inner = r.adjusted(1, 1, -1, -1);
    // Kept at 30% of the shorter inner side: a 20 x 20 piece has an 18 x 18 inner area and corners
    // of 5.4.
    const qreal radius = std::min(inner.width(), inner.height()) * 0.3;
    auto rounded = [&](const QRectF& area, const QColor& color) {
        QPainterPath path;
        path.addRoundedRect(area, radius, radius);
        p.fillPath(path, color);
    };
    switch (style) {
        case Style::Flat:
            // Normal and alternate pieces get no backing, so a flat button at rest shows only its
            // icon on the panel.
            if (state == 1) rounded(inner, t.hoverBack);
            if (state == 2) rounded(inner, t.pressBack);
            break;
        case Style::Pill: {
            const QColor fill = state == 1   ? t.accentLight
                                : state == 2 ? t.accentDark
                                : state == 3 ? t.hoverBack
                                             : t.accent;
            QPainterPath path;
            // Half the height as radius makes the ends half circles: 9 for a 36 x 20 piece, whose
            // inner area is 34 x 18.
            path.addRoundedRect(inner, inner.height() / 2, inner.height() / 2);
            p.fillPath(path, fill);
            // The icon sits on an accent fill rather than the panel, so it is white in both themes
            // instead of the theme's icon colour.
            iconColor = state == 3 ? t.iconDim : QColor(255, 255, 255);
            break;
        }
        case Style::Title:
            // Title buttons answer with the icon's colour alone, without a backing. `warnHover`
            // swaps the accent for the warning colour, which the close buttons use.
            if (state == 1) iconColor = warnHover ? t.warn : t.accentLight;
            if (state == 2) iconColor = warnHover ? t.warn.darker(130) : t.accentDark;
            break;
        case Style::Box:
            if (state == 1) p.fillRect(r, t.sizer.lighter(135));
            if (state == 2) p.fillRect(r, t.accentDark);
            break;
    }
    // A pressed icon sinks by a little, so the press is felt as well as seen.
    const qreal sink = state == 2 && style != Style::Title ? 0.5 : 0.0;
    // The icon's box is square whatever the piece's shape, so wide buttons do not stretch it: a 36
    // x 20 piece at 0.8 gets a 16 x 16 box in its centre.
    const qreal side = std::min(r.width(), r.height()) * iconScale;
    QRectF box(0, 0, side, side);
    box.moveCenter(r.center() + QPointF(0, sink));
    DrawIcon(p, icon, box, iconColor);
}

// ---------------------------------------------------------------- images

// Renders w x h logical pixels at `scale` and saves the BMP.
bool Render(const QString& path, int w, int h, int scale, const std::function<void(QPainter&)>& draw) {
    // The format has no transparency, so what a job leaves unpainted stays in the image as the
    // black filled in next. Without that fill the pixels would be uninitialised.
    QImage image(w * scale, h * scale, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        // The painter lives in its own block because it has to be finished with the image before
        // the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Jobs draw in logical pixels at every scale. At scale 2 an 80 x 20 strip fills 160 x 40
        // real pixels, and a line one unit thick covers two.
        p.scale(scale, scale);
        draw(p);
    }
    if (!image.save(path, "BMP")) {
        std::fprintf(stderr, "tvx-skin-art: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// A strip of `pieces` buttons each pw x ph: pieces 0-3 plain (`icon`), 4-7 checked (`checkedIcon`).
std::function<void(QPainter&)> Strip(const Theme& t, Style style, int pw, int ph, int pieces, Icon icon,
                                     Icon checkedIcon, bool warnHover = false, qreal iconScale = 1.0) {
    // Everything is copied into the closure except the theme, which is held by reference. The
    // closure runs long after this function has returned, so passing a temporary theme would leave
    // it dangling.
    return [=, &t](QPainter& p) {
        for (int k = 0; k < pieces; ++k) {
            const QRectF r(k * pw, 0, pw, ph);
            p.save();
            // Round caps and smoothed edges may reach past a piece; the clip keeps them out of its
            // neighbour, which is shown as a separate button state.
            p.setClipRect(r);
            // The remainder gives the state and the half gives the icon: piece 6 of 8 is state 2
            // with the checked icon, pressed and checked. A strip of three pieces never reaches
            // state 3. The job's width must equal `pieces` * `pw`.
            DrawButtonPiece(p, t, style, r, k % 4, k >= 4 ? checkedIcon : icon, warnHover, iconScale);
            p.restore();
        }
    };
}

// The loop-mode button: one look per loop mode, three pieces each (normal, hover, pressed), in the
// order the player numbers the modes: one file once, one file looped, the list once, the list
// looped, shuffled.
const Icon kLoopLooks[] = {Icon::OnceOne, Icon::LoopOne, Icon::Once, Icon::Loop, Icon::Shuffle};
std::function<void(QPainter&)> LoopModeStrip(const Theme& t, int pw, int ph, qreal iconScale) {
    return [=, &t](QPainter& p) {
        int k = 0;
        for (Icon look : kLoopLooks) {
            // `k` runs on through both loops and gives the position, while `state` starts again
            // for each look. The pressed piece of the fourth look is k = 3 * 3 + 2 = 11, at x =
            // 264 for pieces 24 wide. Adding a look widens the strip, so the job widths and
            // Ember's `image_pieces=15` must follow.
            for (int state = 0; state < 3; ++state, ++k) {
                const QRectF r(k * pw, 0, pw, ph);
                p.save();
                p.setClipRect(r);
                DrawButtonPiece(p, t, Style::Flat, r, state, look, false, iconScale);
                p.restore();
            }
        }
    };
}

// The sizer's box: pieces 0-2 unchecked (arrow right: hide the playlist), 3-5 checked (arrow left).
std::function<void(QPainter&)> SizerBox(const Theme& t, int pw, int ph) {
    return [=, &t](QPainter& p) {
        // Three states per half, so the remainder is taken by 3 here, not by 4 as in `Strip`, and
        // there is no alternate piece.
        for (int k = 0; k < 6; ++k) {
            const QRectF r(k * pw, 0, pw, ph);
            p.save();
            p.setClipRect(r);
            DrawButtonPiece(p, t, Style::Box, r, k % 3, k >= 3 ? Icon::ArrowLeft : Icon::ArrowRight, false, 0.9);
            // Grip dots above and below the arrow.
            p.setPen(Qt::NoPen);
            // A pressed box is filled with the dark accent, on which the panel's grey would be
            // lost, so its dots are translucent white.
            p.setBrush(k % 3 == 2 ? QColor(255, 255, 255, 150) : t.panelLight.lighter(130));
            for (int i = 0; i < 3; ++i) {
                // The dots mirror each other about the arrow. For a 10 x 50 piece the diameter is
                // 2 and the spacing 4.4, so the centres lie at 7, 11.4 and 15.8 from the top and
                // at 43, 38.6 and 34.2 below.
                const qreal d = std::max<qreal>(1.0, pw * 0.2);
                p.drawEllipse(QPointF(r.center().x(), r.top() + ph * 0.14 + i * d * 2.2), d / 2, d / 2);
                p.drawEllipse(QPointF(r.center().x(), r.bottom() - ph * 0.14 - i * d * 2.2), d / 2, d / 2);
            }
            p.restore();
        }
    };
}

// Slider track tile: the panel with a groove along the middle.
std::function<void(QPainter&)> Track(const Theme& t, int w, int h, qreal grooveHeight) {
    return [=, &t](QPainter& p) {
        // Nothing here varies along x, so copies of the tile can be laid side by side without a
        // visible seam.
        p.fillRect(QRectF(0, 0, w, h), t.panel);
        const qreal top = (h - grooveHeight) / 2;
        p.fillRect(QRectF(0, top, w, grooveHeight), t.groove);
        // The light edge is half a logical pixel: one full row at 2x, a blended row at 1x. In a
        // 12-high tile with a groove of 4 the groove covers 4 to 8 and the edge 7.5 to 8.
        p.fillRect(QRectF(0, top + grooveHeight - 0.5, w, 0.5), t.grooveLight);
    };
}

// Slider thumb: an accent disc with a white ring, on the track (so its corners match).
std::function<void(QPainter&)> Thumb(const Theme& t, int w, int h, qreal grooveHeight) {
    return [=, &t](QPainter& p) {
        // The track is painted first because the image cannot be transparent around the disc. Size
        // and groove height must therefore equal those of the track tile, or the groove would jump
        // at the thumb.
        Track(t, w, h, grooveHeight)(p);
        const QPointF c(w / 2.0, h / 2.0);
        // Half a pixel is kept free so the smoothed rim is not cut at the image's edge: a 12 x 12
        // thumb has radius 5.5.
        const qreal r = std::min(w, h) / 2.0 - 0.5;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255));
        p.drawEllipse(c, r, r);
        p.setBrush(t.accent);
        // The ring is 28% of the radius but at least 1.25, so it stays visible on small thumbs.
        // For radius 5.5 it is 1.54, leaving an accent disc of 3.96.
        p.drawEllipse(c, r - std::max<qreal>(1.25, r * 0.28), r - std::max<qreal>(1.25, r * 0.28));
    };
}

// The frame's title bar band (without corners' borders): panel, focus line at the top, separator
// at the bottom.
void TitleBand(QPainter& p, const Theme& t, const QRectF& r, bool focused, qreal focusLine) {
    p.fillRect(r, t.panel);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), focusLine), focused ? t.accent : t.inactive);
    // For a QRectF, `bottom()` is top plus height, so the last row starts at `bottom() - 1`. The
    // lines go over the panel fill, so the order matters.
    p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), t.border);
}

void Logo(QPainter& p, const Theme& t, const QRectF& box, bool focused) {
    QPainterPath path;
    path.addRoundedRect(box, box.width() * 0.28, box.width() * 0.28);
    p.fillPath(path, focused ? t.accent : t.inactive);
    // The 22% margin on each side leaves a 14-pixel logo an arrow box of 7.84. The shift by 3% of
    // the width moves the arrow slightly right inside the rounded square.
    QRectF inner = box.adjusted(box.width() * 0.22, box.height() * 0.22, -box.width() * 0.22, -box.height() * 0.22);
    DrawIcon(p, Icon::Play, inner.translated(box.width() * 0.03, 0),
             focused ? QColor(255, 255, 255) : t.panel.lighter(160));
}

// ---------------------------------------------------------------- the built-in skin

struct Job {
    // The number becomes the file name and the alias in the resource list, so it must be unique
    // among the jobs.
    int id;
    // Width and height are logical pixels and have to agree with what `draw` paints: too small
    // cuts pieces off, too large leaves a black rest.
    int w;
    int h;
    std::function<void(QPainter&)> draw;
};

std::vector<Job> DefaultJobs() {
    // The closures below capture this reference, which names the global theme, so they stay valid
    // after the function returns.
    const Theme& t = kDefault;
    std::vector<Job> jobs;
    // The width is pieces times piece width, here 4 * 20 = 80. The same sum holds for every strip
    // in both lists and must be kept when a size changes.
    jobs.push_back({20012, 80, 20, Strip(t, Style::Flat, 20, 20, 4, Icon::Stop, Icon::Stop, false, 0.85)});
    jobs.push_back({20013, 80, 20, Strip(t, Style::Flat, 20, 20, 4, Icon::Eject, Icon::Eject, false, 0.85)});
    jobs.push_back({20014, 160, 20, [&t](QPainter& p) {
                        Strip(t, Style::Flat, 20, 20, 8, Icon::Speaker, Icon::SpeakerMuted, false, 0.9)(p);
                    }});
    jobs.push_back({20015, 144, 20, Strip(t, Style::Flat, 36, 20, 4, Icon::Prev, Icon::Prev, false, 0.8)});
    jobs.push_back({20016, 144, 20, Strip(t, Style::Flat, 36, 20, 4, Icon::Next, Icon::Next, false, 0.8)});
    // Pieces 0 to 3 show play and 4 to 7 show pause, so one image of 8 * 36 = 288 serves both
    // looks of the button.
    jobs.push_back({20017, 288, 20, Strip(t, Style::Pill, 36, 20, 8, Icon::Play, Icon::Pause, false, 0.8)});
    jobs.push_back({20018, 40, 9, Strip(t, Style::Title, 10, 9, 4, Icon::Menu, Icon::Menu)});
    jobs.push_back({137, 40, 9, Strip(t, Style::Title, 10, 9, 4, Icon::Minimize, Icon::Minimize)});
    jobs.push_back({20019, 40, 9, Strip(t, Style::Title, 10, 9, 4, Icon::Close, Icon::Close, true)});
    // Three pieces only: the playlist buttons of this kind have no alternate state.
    jobs.push_back({20020, 72, 18, Strip(t, Style::Flat, 24, 18, 3, Icon::Plus, Icon::Plus)});
    jobs.push_back({20021, 72, 18, Strip(t, Style::Flat, 24, 18, 3, Icon::Minus, Icon::Minus)});
    jobs.push_back({20022, 360, 18, LoopModeStrip(t, 24, 18, 0.9)});
    jobs.push_back({20023, 72, 18, Strip(t, Style::Flat, 24, 18, 3, Icon::Sort, Icon::Sort, false, 0.9)});
    jobs.push_back({20024, 12, 12, Track(t, 12, 12, 4)});
    jobs.push_back({20025, 12, 12, Thumb(t, 12, 12, 4)});
    jobs.push_back({136, 60, 50, SizerBox(t, 10, 50)});
    // The full-screen toolbar's strip: the panel with a separator and a bevel along its top.
    jobs.push_back({132, 8, 40, [&t](QPainter& p) {
                        p.fillRect(QRectF(0, 0, 8, 40), t.panel);
                        p.fillRect(QRectF(0, 0, 8, 1), t.border);
                        p.fillRect(QRectF(0, 1, 8, 1), t.panelLight);
                    }});
    // The frame: pieces at the rectangles of the built-in table.
    jobs.push_back({20026, 135, 51, [&t](QPainter& p) {
                        // The bright magenta makes a wrong source rectangle easy to see, since it
                        // shows up at once if a piece is cut one pixel too wide.
                        p.fillRect(QRectF(0, 0, 135, 51), QColor(255, 0, 255));  // gaps between pieces: never drawn
                        for (int row = 0; row < 2; ++row) {
                            const bool focused = row == 0;
                            // The focused row covers y = 0 to 25 and the unfocused one 26 to 51,
                            // with one gap row between them, which gives the image height of 51.
                            const qreal y = row * 26;
                            // left corner: border, band, logo right of the menu button
                            TitleBand(p, t, QRectF(0, y, 58, 25), focused, 2);
                            // The border comes after the band, which would otherwise paint over
                            // it. Only the outer pieces carry one: the left edge here and x = 90,
                            // the last column of the piece at 81.
                            p.fillRect(QRectF(0, y, 1, 25), t.border);
                            Logo(p, t, QRectF(24, y + 6, 14, 14), focused);
                            TitleBand(p, t, QRectF(59, y, 10, 25), focused, 2);
                            TitleBand(p, t, QRectF(70, y, 10, 25), focused, 2);
                            TitleBand(p, t, QRectF(81, y, 10, 25), focused, 2);
                            p.fillRect(QRectF(90, y, 1, 25), t.border);
                        }
                        // control bar: panel, top bevel below the seek bar, outer border
                        for (int i = 0; i < 3; ++i) {
                            // Pieces are 10 wide with a gap of one, so they start at 92, 103 and
                            // 114. The outer borders below are the first column, 92, and the last,
                            // 114 + 9 = 123.
                            const qreal x = 92 + i * 11;
                            p.fillRect(QRectF(x, 0, 10, 30), t.panel);
                            p.fillRect(QRectF(x, 29, 10, 1), t.border);
                        }
                        p.fillRect(QRectF(92, 0, 1, 30), t.border);
                        p.fillRect(QRectF(123, 0, 1, 30), t.border);
                        // side fills and background
                        p.fillRect(QRectF(125, 0, 5, 10), t.panel);
                        // Each side fill has its border on the outer edge: the left one in its
                        // first column, 125, the right one in its last, 129.
                        p.fillRect(QRectF(125, 0, 1, 10), t.border);
                        p.fillRect(QRectF(125, 11, 5, 10), t.panel);
                        p.fillRect(QRectF(129, 11, 1, 10), t.border);
                        p.fillRect(QRectF(125, 22, 10, 10), t.panel);
                    }});
    return jobs;
}

// ---------------------------------------------------------------- the alternative skin "Ember"

struct FileJob {
    // The name is relative to the Ember folder and must match an `image` or `box_image` entry in
    // `kEmberDescription`; renaming one side alone leaves the skin pointing at a file that is not
    // there.
    QString name;
    int w;
    int h;
    std::function<void(QPainter&)> draw;
};

std::vector<FileJob> EmberJobs() {
    const Theme& t = kEmber;
    std::vector<FileJob> jobs;
    // Four pieces of 24 make 96. The description names no `image_pieces` for the strips of four,
    // but does for those of 3, 8 and 15, so a changed count needs a change there too.
    jobs.push_back({"stop.bmp", 96, 24, Strip(t, Style::Flat, 24, 24, 4, Icon::Stop, Icon::Stop, false, 0.75)});
    jobs.push_back({"open.bmp", 96, 24, Strip(t, Style::Flat, 24, 24, 4, Icon::Eject, Icon::Eject, false, 0.75)});
    jobs.push_back(
        {"mute.bmp", 192, 24, Strip(t, Style::Flat, 24, 24, 8, Icon::Speaker, Icon::SpeakerMuted, false, 0.8)});
    jobs.push_back({"prev.bmp", 96, 24, Strip(t, Style::Flat, 24, 24, 4, Icon::Prev, Icon::Prev, false, 0.7)});
    jobs.push_back({"next.bmp", 96, 24, Strip(t, Style::Flat, 24, 24, 4, Icon::Next, Icon::Next, false, 0.7)});
    jobs.push_back({"playpause.bmp", 320, 26, Strip(t, Style::Pill, 40, 26, 8, Icon::Play, Icon::Pause, false, 0.75)});
    // The icon is scaled to 0.6 because these title pieces are square: 16 * 0.6 gives a 9.6 box
    // with a clickable margin round it.
    jobs.push_back({"menu.bmp", 64, 16, Strip(t, Style::Title, 16, 16, 4, Icon::Menu, Icon::Menu, false, 0.6)});
    jobs.push_back(
        {"minimize.bmp", 64, 16, Strip(t, Style::Title, 16, 16, 4, Icon::Minimize, Icon::Minimize, false, 0.6)});
    jobs.push_back({"close.bmp", 64, 16, Strip(t, Style::Title, 16, 16, 4, Icon::Close, Icon::Close, true, 0.6)});
    jobs.push_back({"pl_open.bmp", 80, 20, Strip(t, Style::Flat, 20, 20, 4, Icon::Eject, Icon::Eject, false, 0.75)});
    jobs.push_back({"pl_add.bmp", 60, 20, Strip(t, Style::Flat, 20, 20, 3, Icon::Plus, Icon::Plus, false, 0.9)});
    jobs.push_back({"pl_delete.bmp", 60, 20, Strip(t, Style::Flat, 20, 20, 3, Icon::Minus, Icon::Minus, false, 0.9)});
    jobs.push_back({"pl_mode.bmp", 300, 20, LoopModeStrip(t, 20, 20, 0.85)});
    jobs.push_back({"pl_sort.bmp", 60, 20, Strip(t, Style::Flat, 20, 20, 3, Icon::Sort, Icon::Sort, false, 0.85)});
    jobs.push_back({"track.bmp", 10, 10, Track(t, 10, 10, 4)});
    jobs.push_back({"thumb.bmp", 10, 10, Thumb(t, 10, 10, 4)});
    jobs.push_back({"box.bmp", 48, 40, SizerBox(t, 8, 40)});
    jobs.push_back({"toolbar.bmp", 16, 40, [&t](QPainter& p) {
                        p.fillRect(QRectF(0, 0, 16, 40), t.panel);
                        p.fillRect(QRectF(0, 0, 16, 2), t.accent);
                    }});
    // Frame: title bar 25 high (left 60, centre 20, fill 10, right 10) with the focus line at its
    // foot, control bar 40 high, sides 4 wide, background 10 x 10.
    jobs.push_back({"window.bmp", 160, 51, [&t](QPainter& p) {
                        // Every rectangle painted after this fill is repeated in the `[window]`
                        // section of `kEmberDescription`. Moving a piece here means moving it
                        // there, or the frame shows magenta or a neighbour's pixels.
                        p.fillRect(QRectF(0, 0, 160, 51), QColor(255, 0, 255));
                        for (int row = 0; row < 2; ++row) {
                            const bool focused = row == 0;
                            const qreal y = row * 26;
                            // Paints one title piece of the current row. The focus line takes rows
                            // 23 and 24 of the 25, so the pieces join into one unbroken line when
                            // placed side by side.
                            auto band = [&](qreal x, qreal w) {
                                p.fillRect(QRectF(x, y, w, 25), t.panel);
                                p.fillRect(QRectF(x, y + 23, w, 2), focused ? t.accent : t.inactive);
                            };
                            band(0, 60);
                            p.fillRect(QRectF(0, y, 1, 25), t.border);
                            Logo(p, t, QRectF(31, y + 4, 15, 15), focused);
                            band(61, 20);
                            // centre: a notch rising from the focus line
                            p.fillRect(QRectF(65, y + 21, 12, 2), focused ? t.accentLight : t.inactive);
                            // The bands start at 0, 61, 82 and 93, one pixel after the end of the
                            // piece before, as the `titlebar_` entries state. The right border at
                            // 102 is the last column of the piece at 93.
                            band(82, 10);
                            band(93, 10);
                            p.fillRect(QRectF(102, y, 1, 25), t.border);
                        }
                        for (int i = 0; i < 3; ++i) {
                            // Gives 104, 115 and 126, the `ctrlbar_left`, `ctrlbar_fill` and
                            // `ctrlbar_right` entries. The bevel and bottom border are drawn on
                            // all three so that they run on across the bar.
                            const qreal x = 104 + i * 11;
                            p.fillRect(QRectF(x, 0, 10, 40), t.panel);
                            p.fillRect(QRectF(x, 0, 10, 1), t.panelLight);
                            p.fillRect(QRectF(x, 39, 10, 1), t.border);
                        }
                        p.fillRect(QRectF(104, 0, 1, 40), t.border);
                        p.fillRect(QRectF(135, 0, 1, 40), t.border);
                        p.fillRect(QRectF(137, 0, 4, 10), t.panel);
                        p.fillRect(QRectF(137, 0, 1, 10), t.border);
                        p.fillRect(QRectF(142, 0, 4, 10), t.panel);
                        p.fillRect(QRectF(145, 0, 1, 10), t.border);
                        p.fillRect(QRectF(147, 0, 10, 10), t.panel);
                    }});
    return jobs;
}

// Written out unchanged as Ember.ini, so the lines starting with # belong to that file's text. The
// rectangles, piece counts and image names must agree with `EmberJobs`, and nothing in this
// program compares them.
const char* kEmberDescription = R"(# Ember: a warm dark skin for Tavix Media Player.
# Copy this folder into the Skins folder (~/.local/share/TVX/Skins/) and choose it from the menu.

[window]
image=window.bmp
titlebar_left=0,0,60,25
titlebar_center=61,0,20,25
titlebar_fill=82,0,10,25
titlebar_right=93,0,10,25
titlebar_left_inactive=0,26,60,25
titlebar_center_inactive=61,26,20,25
titlebar_fill_inactive=82,26,10,25
titlebar_right_inactive=93,26,10,25
ctrlbar_left=104,0,10,40
ctrlbar_fill=115,0,10,40
ctrlbar_right=126,0,10,40
left_fill=137,0,4,10
right_fill=142,0,4,10
background_fill=147,0,10,10

[screen]
left=4
top=25
width=-168
height=-40

[sizer]
left=-164
top=25
width=-154
height=-40
box_image=box.bmp
box_pieces=6
background_color=50,44,40

[playlist]
left=-150
top=47
right=-4
bottom=-40
text_color=232,222,210
text_background_color=32,28,26
text_error_color=255,90,70
text_highlight_color=255,170,100
text_highlight_background_color=74,48,32

[stop]
image=stop.bmp
left=-128
top=-26

[open]
image=open.bmp
left=8
top=-26

[mute]
image=mute.bmp
image_pieces=8
left=36
top=-26

[prev]
image=prev.bmp
left=-102
top=-26

[playpause]
image=playpause.bmp
image_pieces=8
left=-76
top=-27

[next]
image=next.bmp
left=-34
top=-26

[menu]
image=menu.bmp
left=8
top=4

[minimize]
image=minimize.bmp
left=-44
top=4

[close]
image=close.bmp
left=-24
top=4

[playlist_open]
image=pl_open.bmp
left=-150
top=25

[playlist_add]
image=pl_add.bmp
image_pieces=3
left=-90
top=25

[playlist_delete]
image=pl_delete.bmp
image_pieces=3
left=-68
top=25

[playlist_mode]
image=pl_mode.bmp
image_pieces=15
left=-46
top=25

[playlist_sort]
image=pl_sort.bmp
image_pieces=3
left=-24
top=25

[position_bar]
image=track.bmp
box_image=thumb.bmp
horz=1
left=8
top=-37
width=-8

[volume_bar]
image=track.bmp
box_image=thumb.bmp
horz=1
left=64
top=-19
width=70

[progress_string]
left=142
top=-25
width=110
height=20
font_width=13
font_height=13
text_color=255,176,112
background_color=43,37,34

[title_string]
left=56
top=3
width=-60
height=19
font_width=13
font_height=13
text_color=232,222,210
text_focus_color=255,255,255
background_color=43,37,34

[fullscreen_window]
image=toolbar.bmp

[fullscreen_open]
image=open.bmp
left=12
top=8

[fullscreen_stop]
image=stop.bmp
left=40
top=8

[fullscreen_prev]
image=prev.bmp
left=68
top=8

[fullscreen_playpause]
image=playpause.bmp
image_pieces=8
left=96
top=7

[fullscreen_next]
image=next.bmp
left=140
top=8

[fullscreen_mute]
image=mute.bmp
image_pieces=8
left=176
top=8

[fullscreen_volume_bar]
image=track.bmp
box_image=thumb.bmp
horz=1
left=204
top=15
width=80

[fullscreen_position_bar]
image=track.bmp
box_image=thumb.bmp
horz=1
left=296
top=15
width=-170

[fullscreen_progress_string]
left=-160
top=10
width=150
height=20
font_width=13
font_height=13
text_color=255,176,112
background_color=43,37,34
)";

// Replaces an existing file. It returns false when the file cannot be opened or takes fewer bytes
// than given, and prints nothing itself, so for the text files only the exit code tells.
bool WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(text) == text.size();
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before the argument count because Qt takes the options it knows, such as `-platform`,
    // out of `argc` and `argv`; what is left should be the folder alone.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tvx-skin-art <resources folder>\n");
        // Exit code 2 means wrong usage, 1 that something could not be written, 0 that all was.
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    // `mkpath` also creates missing parents and accepts a folder that exists, so the tool can run
    // on an empty or a filled resources folder.
    QDir().mkpath(root + "/skin");
    QDir().mkpath(root + "/skins/Ember");

    // `&=` does not stop at the first false value as `&&` would, so a failed image is reported and
    // the remaining ones are still written.
    bool ok = true;
    QByteArray qrc =
        "<!-- Written by tools/skin_art: the built-in skin's images at 1x and 2x. -->\n<RCC>\n  <qresource "
        "prefix=\"/skin\">\n";
    for (const Job& job : DefaultJobs()) {
        const QString base = QString::number(job.id);
        ok &= Render(root + "/skin/" + base + ".bmp", job.w, job.h, 1, job.draw);
        // The same closure draws again at double scale. `@2x` is the suffix Qt looks for when it
        // wants the high-resolution version of an image.
        ok &= Render(root + "/skin/" + base + "@2x.bmp", job.w, job.h, 2, job.draw);
        // The alias drops the folder, since the prefix already supplies it: job 20012 is found as
        // `:/skin/20012.bmp`. The path itself is relative to skin.qrc, which is why that file goes
        // into the root folder.
        qrc += "    <file alias=\"" + base.toUtf8() + ".bmp\">skin/" + base.toUtf8() + ".bmp</file>\n";
        qrc += "    <file alias=\"" + base.toUtf8() + "@2x.bmp\">skin/" + base.toUtf8() + "@2x.bmp</file>\n";
    }
    qrc += "  </qresource>\n</RCC>\n";
    ok &= WriteText(root + "/skin.qrc", qrc);

    // Ember is drawn at 1x only and is not listed in the resource file; it stays a folder of loose
    // files.
    for (const FileJob& job : EmberJobs()) ok &= Render(root + "/skins/Ember/" + job.name, job.w, job.h, 1, job.draw);
    ok &= WriteText(root + "/skins/Ember/Ember.ini", QByteArray(kEmberDescription));
    return ok ? 0 : 1;
}
