#include "skin/skin_wnd.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWindow>

#include <sys/stat.h>

#include <algorithm>

#include "app/file_path.h"
#include "app/logger.h"
#include "app/misc_func.h"
#include "skin/mem_dc.h"
#include "skin/skin_ctrl.h"

namespace {
// Above this many copies a frame fill is drawn as one tiled fill.
constexpr long long kMaxFillCopies = 4096;
}  // namespace

CSkinWnd::CSkinWnd() : QWidget(nullptr) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        QObject::connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now != tabbedTo_) tabbedTo_ = nullptr;
        });
}

CSkinWnd::~CSkinWnd() {
    // Controls are members of the derived window and are gone by now; only the list remains.
    controls_.clear();
    ReleaseImages();
}

bool CSkinWnd::Create(QWidget* parent, const QRect& rect) {
    if (parent) setParent(parent);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    ApplyMinTrackSize();
    setGeometry(rect);
    show();
    return true;
}

void CSkinWnd::PaintBackground(QPainter&) {}

bool CSkinWnd::GetFramePiece(int, CMemDC2*&, QRect&) { return true; }

QSize CSkinWnd::GetMinTrackSize() { return QSize(200, 150); }

void CSkinWnd::ApplyMinTrackSize() { setMinimumSize(GetMinTrackSize()); }

std::wstring CSkinWnd::DisabledControlTooltipAt(QPoint clientPoint) const {
    // Last added first: a control laid over another is the one under the pointer.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        const CSkinCtrl* c = *it;
        if (!c->IsShown() || c->isEnabled() || !c->geometry().contains(clientPoint)) continue;
        return c->TooltipText();
    }
    return {};
}

bool CSkinWnd::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::wstring text = DisabledControlTooltipAt(help->pos());
        if (!text.empty()) {
            QToolTip::showText(help->globalPos(), QString::fromStdWString(text), this);
            return true;
        }
    }
    return QWidget::event(event);
}

void CSkinWnd::AddControl(CSkinCtrl* control) {
    if (control) controls_.push_back(control);
}

void CSkinWnd::LayoutControls() {
    const int w = width();
    const int h = height();
    for (CSkinCtrl* control : controls_) {
        if (!control->IsCreated()) continue;
        control->setGeometry(ResolveSkinGeometry(control->GetGeometry(), w, h));
    }
}

CMemDC2* CSkinWnd::LoadImageFile(const std::wstring& path) {
    static const char* const kFn = "CSkinWnd::LoadImageFile";
    struct stat st {};
    const bool regular = !path.empty() && ::stat(ToFsPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (regular) {
        // One decoded image per file, however the description spells its name (another folder
        // route, a link): the same picture named a hundred ways is decoded once.
        const FileKey key{st.st_dev, st.st_ino};
        auto found = fileImages_.find(key);
        if (found != fileImages_.end()) return found->second.get();
        std::string why;
        auto image = CMemDC2::FromFile(path, std::max<std::int64_t>(kMaxDecodedPixels - decodedPixels_, 0), &why);
        if (!why.empty())
            Print(LogSite(kFn, LogLevel::Info), "Skin image not loaded: {%s} (%s)", ToAnsiCopy(path).c_str(),
                  why.c_str());
        decodedPixels_ += static_cast<std::int64_t>(image->Width()) * image->Height();
        return fileImages_.emplace(key, std::move(image)).first->second.get();
    }
    // Missing, or not a regular file (a folder, a FIFO, a socket, a device): an empty image, kept
    // under its spelling, never opened.
    auto found = otherImages_.find(path);
    if (found != otherImages_.end()) return found->second.get();
    if (!path.empty() && ::stat(ToFsPath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        Print(LogSite(kFn, LogLevel::Info), "Skin image not loaded: {%s} (not a regular file)",
              ToAnsiCopy(path).c_str());
    return otherImages_.emplace(path, std::make_unique<CMemDC2>()).first->second.get();
}

CMemDC2* CSkinWnd::LoadImageResource(int resourceId) {
    auto found = resourceImages_.find(resourceId);
    if (found != resourceImages_.end()) return found->second.get();
    auto [it, inserted] = resourceImages_.emplace(resourceId, CMemDC2::FromResource(resourceId));
    return it->second.get();
}

void CSkinWnd::ReleaseImages() {
    fileImages_.clear();
    otherImages_.clear();
    resourceImages_.clear();
    decodedPixels_ = 0;
}

bool CSkinWnd::IsFrameFocused() const { return isActiveWindow() && hasFocus(); }

void CSkinWnd::PaintFrame(QPainter& painter) {
    const int W = width();
    const int H = height();
    const bool focused = IsFrameFocused();
    QRegion open(QRect(0, 0, W, H));

    auto piece = [this](int index, CMemDC2*& image, QRect& r) {
        image = nullptr;
        r = QRect();
        return GetFramePiece(index, image, r) && image != nullptr;
    };
    auto drawAt = [&painter, &open](CMemDC2* image, const QRect& r, int x, int y) {
        painter.setClipRegion(open);
        image->CopyTo(painter, x, y, r.x(), r.y(), r.width(), r.height());
    };
    auto exclude = [&open](const QRect& area) { open -= area; };

    CMemDC2* image = nullptr;
    QRect r;
    // Corners and the centre piece: drawn once, each excluded at once.
    auto single = [&](int index, auto place) {
        if (!piece(index, image, r)) return;
        const QPoint at = place(r.width(), r.height());
        drawAt(image, r, at.x(), at.y());
        exclude(QRect(at, r.size()));
    };
    // Fills: a piece of zero width or height would never end its repetition, so it is skipped.
    auto usable = [&](int index) { return piece(index, image, r) && r.width() > 0 && r.height() > 0; };

    single(focused ? 0 : 4, [](int, int) { return QPoint(0, 0); });
    single(focused ? 3 : 7, [W](int w, int) { return QPoint(W - w, 0); });
    single(focused ? 1 : 5, [W](int w, int) { return QPoint((W - w) / 2, 0); });
    // Each fill covers its band from the band's first corner, as copies at every step would.
    // Copy by copy as long as that is a modest count (each copy exact on the device); beyond it
    // (a tiny fill piece of a downloaded skin over a large window) one tiled fill, so a paint
    // never costs millions of copies.
    auto tile = [&](const QRect& band) {
        painter.setClipRegion(open);
        const long long copies = (static_cast<long long>(band.width()) / r.width() + 1) *
                                 (static_cast<long long>(band.height()) / r.height() + 1);
        if (copies <= kMaxFillCopies) {
            for (int y = band.top(); y <= band.bottom() + 1; y += r.height())
                for (int x = band.left(); x <= band.right() + 1; x += r.width()) drawAt(image, r, x, y);
        } else {
            image->TileTo(painter, band, r);
        }
        exclude(band);
    };
    if (usable(focused ? 2 : 6)) tile(QRect(0, 0, W, r.height()));
    single(8, [H](int, int h) { return QPoint(0, H - h); });
    single(10, [W, H](int w, int h) { return QPoint(W - w, H - h); });
    if (usable(9)) tile(QRect(0, H - r.height(), W, r.height()));
    if (usable(11)) tile(QRect(0, 0, r.width(), H));
    if (usable(12)) tile(QRect(W - r.width(), 0, r.width(), H));
    if (usable(13)) tile(QRect(0, 0, W, H));
    painter.setClipping(false);
}

void CSkinWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.save();
    PaintBackground(painter);
    PaintFrame(painter);
    painter.restore();
}

void CSkinWnd::resizeEvent(QResizeEvent*) { LayoutControls(); }

CSkinWnd::HitArea CSkinWnd::HitTest(QPoint p) const {
    const int W = width();
    const int H = height();
    if (p.x() >= W - kGripSize && p.y() >= H - kGripSize && p.x() < W && p.y() < H) return HitArea::BottomRight;
    const bool left = p.x() < kBorderBand;
    const bool right = p.x() >= W - kBorderBand;
    const bool top = p.y() < kBorderBand;
    const bool bottom = p.y() >= H - kBorderBand;
    if (left && top) return HitArea::TopLeft;
    if (left && bottom) return HitArea::BottomLeft;
    if (right && top) return HitArea::TopRight;
    if (right && bottom) return HitArea::BottomRight;
    if (left) return HitArea::Left;
    if (right) return HitArea::Right;
    if (top) return HitArea::Top;
    if (bottom) return HitArea::Bottom;
    // The whole client area not covered by a control drags the window.
    return HitArea::Caption;
}

namespace {

Qt::Edges EdgesOf(CSkinWnd::HitArea area) {
    using A = CSkinWnd::HitArea;
    switch (area) {
        case A::Left: return Qt::LeftEdge;
        case A::Right: return Qt::RightEdge;
        case A::Top: return Qt::TopEdge;
        case A::Bottom: return Qt::BottomEdge;
        case A::TopLeft: return Qt::TopEdge | Qt::LeftEdge;
        case A::TopRight: return Qt::TopEdge | Qt::RightEdge;
        case A::BottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
        case A::BottomRight: return Qt::BottomEdge | Qt::RightEdge;
        default: return Qt::Edges();
    }
}

Qt::CursorShape CursorOf(CSkinWnd::HitArea area) {
    using A = CSkinWnd::HitArea;
    switch (area) {
        case A::Left:
        case A::Right: return Qt::SizeHorCursor;
        case A::Top:
        case A::Bottom: return Qt::SizeVerCursor;
        case A::TopLeft:
        case A::BottomRight: return Qt::SizeFDiagCursor;
        case A::TopRight:
        case A::BottomLeft: return Qt::SizeBDiagCursor;
        default: return Qt::ArrowCursor;
    }
}

}  // namespace

void CSkinWnd::OnNonClientLeftDown(HitArea area, QPoint globalPoint) {
    setFocus(Qt::MouseFocusReason);
    QWindow* handle = windowHandle();
    bool started = false;
    if (handle && isWindow()) {
        if (area == HitArea::Caption)
            started = handle->startSystemMove();
        else if (area != HitArea::Client)
            started = handle->startSystemResize(EdgesOf(area));
    }
    if (started) return;
    // No window manager took it: follow the pointer ourselves until the button is released.
    manualActive_ = area != HitArea::Client;
    manualArea_ = area;
    manualPress_ = globalPoint;
    manualStart_ = geometry();
}

void CSkinWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    OnNonClientLeftDown(HitTest(event->position().toPoint()), event->globalPosition().toPoint());
}

void CSkinWnd::mouseMoveEvent(QMouseEvent* event) {
    if (!manualActive_ || !(event->buttons() & Qt::LeftButton)) {
        manualActive_ = false;
        UpdateEdgeCursor(event->position().toPoint());
        return;
    }
    const QPoint delta = event->globalPosition().toPoint() - manualPress_;
    QRect g = manualStart_;
    if (manualArea_ == HitArea::Caption) {
        move(g.topLeft() + delta);
        return;
    }
    const Qt::Edges edges = EdgesOf(manualArea_);
    const QSize minimum = minimumSize();
    if (edges & Qt::LeftEdge) g.setLeft(std::min(g.left() + delta.x(), g.right() + 1 - minimum.width()));
    if (edges & Qt::RightEdge) g.setRight(std::max(g.right() + delta.x(), g.left() + minimum.width() - 1));
    if (edges & Qt::TopEdge) g.setTop(std::min(g.top() + delta.y(), g.bottom() + 1 - minimum.height()));
    if (edges & Qt::BottomEdge) g.setBottom(std::max(g.bottom() + delta.y(), g.top() + minimum.height() - 1));
    setGeometry(g);
}

void CSkinWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) manualActive_ = false;
    QWidget::mouseReleaseEvent(event);
}

void CSkinWnd::UpdateEdgeCursor(QPoint clientPoint) { setCursor(CursorOf(HitTest(clientPoint))); }

void CSkinWnd::focusInEvent(QFocusEvent* event) {
    // focusChanged follows this event, so tabbedTo_ still names the control that just lost it.
    QWidget* back = tabbedTo_;
    tabbedTo_ = nullptr;
    if (event->reason() == Qt::OtherFocusReason && back && back->isVisible() && back->isEnabled()) {
        tabbedTo_ = back;  // still the user's place, for the next time
        back->setFocus(Qt::OtherFocusReason);
        return;
    }
    update();
}

bool CSkinWnd::focusNextPrevChild(bool next) {
    // Every Tab and Shift+Tab inside the window comes here (children hand it up to their window).
    const bool moved = QWidget::focusNextPrevChild(next);
    QWidget* now = QApplication::focusWidget();
    tabbedTo_ = moved && now && now != this && isAncestorOf(now) && dynamic_cast<CSkinCtrl*>(now) ? now : nullptr;
    return moved;
}

void CSkinWnd::focusOutEvent(QFocusEvent*) { update(); }

void CSkinWnd::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) update();
    QWidget::changeEvent(event);
}
