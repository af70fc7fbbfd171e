#pragma once

class QWidget;

// Has `widget` show its tooltip in the application's tooltip look. Qt draws a
// widget's tooltip with the widget's own style sheet (a panel's grey box, a
// failure's red text) and a plain text on one line however long; this one
// belongs to no widget and wraps a long text as rich text does.
void usePlainToolTip(QWidget *widget);
