#pragma once

#include <QProxyStyle>

// The application's style, except that a push button with keyboard focus is
// drawn as it is without: the window's buttons keep their style-sheet look
// (the base style would draw a focused one as its own square button).
class FocusFreeStyle : public QProxyStyle {
    Q_OBJECT
public:
    // One for the program's windows, made at the first call; it goes with
    // the application object. Each would otherwise make a base style of its own.
    static FocusFreeStyle *instance();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;
};
