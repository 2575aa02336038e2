/*
 * Answers Qt's accessibility queries for the skinned controls. The factory wraps a control in an
 * interface object, which classifies it once by its type name; that kind then selects the role,
 * texts, states and actions. Texts, states and values are read from the live control at each
 * query, so the wrapper stores nothing that could go stale. Requests travel the other way through
 * Activate and ChangeByUser instead of writing the control's fields.
 */
#include "skin/skin_accessible.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

#include "skin/skin_ctrl.h"
#include "skin/skin_check.h"
#include "skin/skin_slider.h"
#include "skin/skin_string.h"

namespace {

enum class Kind { Button, Check, Slider, String, Screen, List, Sizer, Other };

// The name is matched exactly, and a subclass that does not override GetTypeName keeps its base's
// kind: CSkinButtonPlay counts as Check. The casts below rely on this kind, so a class that
// returns "Check", "Slider" or "String" must derive from the matching control class.
Kind KindOf(const CSkinCtrl& control) {
    const std::wstring type = control.GetTypeName();
    if (type == L"Button") return Kind::Button;
    if (type == L"Check") return Kind::Check;
    if (type == L"Slider") return Kind::Slider;
    if (type == L"String") return Kind::String;
    if (type == L"Screen") return Kind::Screen;
    if (type == L"List") return Kind::List;
    if (type == L"Sizer") return Kind::Sizer;
    return Kind::Other;
}

QAccessible::Role RoleOf(Kind kind) {
    switch (kind) {
        case Kind::Button:
        case Kind::Check: return QAccessible::Button;
        case Kind::Slider: return QAccessible::Slider;
        case Kind::String: return QAccessible::StaticText;
        case Kind::Screen: return QAccessible::Graphic;
        case Kind::Sizer: return QAccessible::Splitter;
        case Kind::List:
        case Kind::Other: break;
    }
    return QAccessible::Pane;
}

class CSkinCtrlAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    // KindOf runs twice because the base class, which needs the role, is constructed before kind_.
    explicit CSkinCtrlAccessible(CSkinCtrl* control)
        : QAccessibleWidget(control, RoleOf(KindOf(*control))), kind_(KindOf(*control)) {}

    QString text(QAccessible::Text t) const override {
        // What the tooltip shows now (a slider may add its value to it).
        const QString tooltip = QString::fromStdWString(Control()->TooltipText());
        const QString own = widget()->accessibleName();
        switch (t) {
            case QAccessible::Name:
                if (!own.isEmpty()) return own;
                // A text control with neither a name nor a tooltip is named by the text it shows,
                // so it is not left nameless.
                if (kind_ == Kind::String && tooltip.isEmpty()) return Shown();
                return tooltip;
            case QAccessible::Description:
                // A tooltip that says more than the name ("Volume: 80%") is the description.
                if (!own.isEmpty() && tooltip != own) return tooltip;
                return widget()->accessibleDescription();
            case QAccessible::Value:
                if (kind_ == Kind::String) return Shown();
                if (kind_ == Kind::Slider) return QString::number(Slider()->GetPosition());
                return {};
            default: return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (kind_ == Kind::Check) {
            s.checkable = true;
            s.checked = static_cast<const CSkinCheck*>(Control())->IsChecked();
        }
        // Visual state 2 is the pressed look, set while the button is held down inside the
        // control.
        if ((kind_ == Kind::Button || kind_ == Kind::Check) && Control()->GetVisualState() == 2) s.pressed = true;
        if (kind_ == Kind::String || kind_ == Kind::Screen) s.readOnly = true;
        return s;
    }

    // Qt asks for optional interfaces through this call. The cast to the value interface must come
    // before the conversion to void*, because with two base classes that part of the object has
    // its own address. Other kinds fall through to the base, so their value methods, which cast to
    // a slider, are not offered.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface && kind_ == Kind::Slider)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // A disabled control offers none of the actions below, in step with doAction, which
        // ignores requests while it is disabled.
        if (!widget()->isEnabled()) return names;
        if (kind_ == Kind::Button || kind_ == Kind::Check) names << pressAction();
        if (kind_ == Kind::Check) names << toggleAction();
        if (kind_ == Kind::Slider) names << increaseAction() << decreaseAction();
        return names;
    }

    void doAction(const QString& name) override {
        if (!widget()->isEnabled()) return;
        // Press and toggle both run a full click. The checked flag is not set here; it follows
        // when the owner reacts to the click.
        if ((kind_ == Kind::Button || kind_ == Kind::Check) && (name == pressAction() || name == toggleAction())) {
            Control()->Activate();
        } else if (kind_ == Kind::Slider && name == increaseAction()) {
            // At position 40 with a single step of 5 this asks for 45; the range is not checked
            // here.
            Slider()->ChangeByUser(Slider()->GetPosition() + Slider()->SingleStep());
        } else if (kind_ == Kind::Slider && name == decreaseAction()) {
            Slider()->ChangeByUser(Slider()->GetPosition() - Slider()->SingleStep());
        } else {
            QAccessibleWidget::doAction(name);
        }
    }

    // QAccessibleValueInterface (sliders only, see interface_cast).
    QVariant currentValue() const override { return Slider()->GetPosition(); }
    // A value that cannot be converted to an integer arrives as 0.
    void setCurrentValue(const QVariant& value) override { Slider()->ChangeByUser(value.toInt()); }
    QVariant maximumValue() const override { return Slider()->GetMaximum(); }
    QVariant minimumValue() const override { return Slider()->GetMinimum(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    // The static casts are unchecked: Control() holds because the factory wraps only a CSkinCtrl,
    // while Slider() and Shown() may be called only for their own kind.
    CSkinCtrl* Control() const { return static_cast<CSkinCtrl*>(widget()); }
    CSkinSlider* Slider() const { return static_cast<CSkinSlider*>(widget()); }
    QString Shown() const { return QString::fromStdWString(static_cast<const CSkinString*>(Control())->GetText()); }

    Kind kind_;
};

QAccessibleInterface* SkinAccessibleFactory(const QString&, QObject* object) {
    // The controls carry no meta-object of their own, so the class name tells nothing; the
    // dynamic type does. Qt asks once per object and keeps the answer until the object goes.
    if (auto* control = dynamic_cast<CSkinCtrl*>(object)) return new CSkinCtrlAccessible(control);
    // Null tells Qt that this factory does not handle the object, so it goes on to its other ways
    // of finding an interface.
    return nullptr;
}

}  // namespace

void InstallSkinAccessibility() {
    // The constructor of each control calls this function; the static's initializer runs once, so
    // the factory is installed a single time.
    static const bool installed = [] {
        QAccessible::installFactory(&SkinAccessibleFactory);
        return true;
    }();
    (void)installed;
}
