#include "plain_tooltip.h"

#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace {

class PlainToolTip : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QObject::eventFilter(watched, event);
        const QString text = static_cast<QWidget *>(watched)->toolTip();
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(),
                               Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
        }
        return true;
    }
};

} // namespace

void usePlainToolTip(QWidget *widget)
{
    widget->installEventFilter(new PlainToolTip(widget));
}
