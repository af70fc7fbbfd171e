#pragma once

#include <QProxyStyle>

// The application's style, except that a push button with keyboard focus is
// drawn as it is without: the window's buttons keep their style-sheet look
// (the base style would draw a focused one as its own square button).
class FocusFreeStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;
};
