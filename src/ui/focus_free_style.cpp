#include "focus_free_style.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QStyleOption>

#include <memory>

namespace {

// A copy of a push button's option without the focus state, or null when
// `widget` is no push button.
std::unique_ptr<QStyleOption> withoutFocus(const QStyleOption *option, const QWidget *widget)
{
    if (!qobject_cast<const QPushButton *>(widget) || !(option->state & QStyle::State_HasFocus))
        return nullptr;
    std::unique_ptr<QStyleOption> copy;
    if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option))
        copy = std::make_unique<QStyleOptionButton>(*button);
    else
        copy = std::make_unique<QStyleOption>(*option);
    copy->state &= ~QStyle::State_HasFocus;
    return copy;
}

} // namespace

FocusFreeStyle *FocusFreeStyle::instance()
{
    static QPointer<FocusFreeStyle> style;
    if (!style) {
        style = new FocusFreeStyle;
        style->setParent(qApp);
    }
    return style;
}

void FocusFreeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    const auto plain = withoutFocus(option, widget);
    QProxyStyle::drawPrimitive(element, plain ? plain.get() : option, painter, widget);
}
